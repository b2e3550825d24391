// Finding, reading and writing the game's files. Both are searched for in the
// match directory, then the game directory, then the current directory; a
// file that cannot be opened for writing counts as absent in that place.
#pragma once

#include <cstdint>
#include <string_view>

#include "run/run_state.h"

inline constexpr std::string_view kShipFileName = "ship.hst";
inline constexpr std::string_view kHullFileName = "hullspec.dat";

// Opens the first `name` of the three places, positioned at `position`;
// kNoFile when it opens in none of them. `positioned` tells whether the
// positioning worked; the caller reports a failure with its next read or write.
FileHandle OpenDataFile(RunState& state, std::string_view name, uint16_t position,
                        bool& positioned);

// Reads ship.hst into the ship table and hullspec.dat into the hull table,
// and clears every Done flag. Returns only on success; aborts with 10, 11,
// 17, 13, 14 or 18.
void LoadGameFiles(RunState& state);

// Writes the ship table into ship.hst (the first place where it opens now),
// keeping its head and whatever follows the records, then closes the log.
// The new contents go to a file beside ship.hst that replaces it in one step,
// so ship.hst is either untouched or wholly new; where no such file can be
// made the records are written in place. Returns only on success; aborts
// with 10, 11, 12, 17 or 19.
void SaveShipFile(RunState& state);
