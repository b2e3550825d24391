// Taking a run back: from the report of a run, ship.hst as that run read it.
// Every change the report lists is undone, last first, in the ship table as
// it is loaded now; the run is taken back only when the file now is the one
// the run saved and the file restored is the one it read, by fingerprint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_files.h"
#include "files/records.h"
#include "platform/status.h"
#include "run/json_reader.h"

// Larger than any report a run writes, with room to spare, so that a file
// beyond them is refused for its size before it takes the memory to read it.
// A game of 999 ships makes a few decision lines a ship, each well under a
// kilobyte; the longest line, the strengths of a ring of all of them, is
// under 50 KB, and the first line's three paths even at the longest a system
// takes, and in hexadecimal besides, are under 100 KB.
inline constexpr size_t kLargestReport = size_t{16} * 1024 * 1024;
inline constexpr size_t kLongestReportLine = size_t{256} * 1024;

// A path of the report's first line: `name`, or where that is no UTF-8, the
// bytes of `name`_bytes, which must be what `name` shows of them. Where it
// holds neither as it should, a status of exit code 28 (kReportUnusable) that
// says the record is incomplete; the caller gives its own where it knows
// what the report was read for.
Result<std::string> ReadReportedPath(const JsonValue& record, std::string_view name);

// Restores in `ships` (loaded from the file `now`) what the run of
// `report_text` changed, and gives the ships restored, ascending. Where the
// run is not to be taken back, a status of exit code 26 (kUndoRefused) whose
// reason says why, for people; `ships` may then be partly restored, and is
// not to be saved.
Result<std::vector<int16_t>> UndoRun(std::string_view report_text, const GameFileFacts& now,
                                     ShipTable& ships);
