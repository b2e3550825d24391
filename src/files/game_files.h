// The names of the files a game is made of, and of the log and the lock a
// run keeps beside them, as the game and its hosts spell them, for every
// layer that finds, makes or refuses them.
#pragma once

#include <string_view>

inline constexpr std::string_view kShipFileName = "ship.hst";
inline constexpr std::string_view kHullFileName = "hullspec.dat";
inline constexpr std::string_view kLogFileName = "Skyhaul.log";
// The game's lock, in the match directory, where the system's lock is a
// file of its own.
inline constexpr std::string_view kLockFileName = "Skyhaul.lock";
