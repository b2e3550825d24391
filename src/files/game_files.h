// The names of the files a game is made of and of the log a run keeps beside
// them, as the game and its hosts spell them: the files are found by these,
// and a report or a page never takes one of them.
#pragma once

#include <string_view>

inline constexpr std::string_view kShipFileName = "ship.hst";
inline constexpr std::string_view kHullFileName = "hullspec.dat";
inline constexpr std::string_view kLogFileName = "Skyhaul.log";
