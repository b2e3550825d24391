// The report: the record of a run as JSON objects, one a line (JSON Lines),
// for hosts that answer their players' questions with a script and for
// taking the run back. The first line tells the run, then each decision
// follows in the order of the log, and the last line tells how it ended:
//
// {"record":"run","schema":1,"version":"1.0.0","started":"2027-01-02T05:12:40+01:00","settings":{"one_engine_tow":true,
//  "tow_cloaked_ships":false,"break_free_mode":4},"dry_run":false,
//  "ship_file":"/g/game1/ship.hst","hull_file":"/g/hullspec.dat",
//  "log_file":"/g/game1/Skyhaul.log","ship_count":500,
//  "ship_file_read":{"size":53502,"hash":"89ab01cd23ef4567"}}
// {"record":"decision","line":"Ship 21 losing a multiple tow.","kind":"contest-lost",
//  "x":1234,"y":2345,"ships":[{"ship":21,"owner":3}],
//  "strengths":[{"ship":21,"strength":815},{"ship":22,"strength":1304}],
//  "changes":[{"ship":21,"field":"Mission","before":7,"after":0},...],"players":[3]}
// {"record":"end","decisions":1,"ship_file_written":true,
//  "ship_file_saved":{"size":53502,"hash":"0123456789abcdef"}}
//
// "reason" follows "kind" for a rejected order; "owner" is null for a ship
// number that names no record; "strengths" appears for contests and rings,
// whose ships also carry their own "strength" (null for one without).
// "players" are the owners the decision concerns: that of the first ship,
// whose order it is, and those of the ships whose records it changed. A dry
// run has a null "log_file" and "ship_file_saved".
#pragma once

#include <string>
#include <string_view>

#include "files/fingerprint.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "tow/decision.h"

inline constexpr int kReportSchema = 1;

// What the first line tells of the run.
struct ReportRun {
  LocalDateTime started;  // when the log's date line was read
  bool one_engine_tow = true;
  bool tow_cloaked_ships = false;
  int break_free_mode = 0;
  bool dry_run = false;
  std::string ship_file;  // absolute paths
  std::string hull_file;
  std::string log_file;  // empty for none
  int ship_count = 0;
  Fingerprint ship_file_read;
};

// The time as ISO 8601 with its offset from UTC: 2027-01-02T05:12:40+01:00.
std::string IsoTimeText(const LocalDateTime& time);

// The first line of the report, ended by a line feed. It ends with the hash
// of ship.hst as read: its 16 digits start kRunRecordHashEnd bytes before
// the line's end.
std::string ReportRunRecord(const ReportRun& run);
inline constexpr size_t kRunRecordHashEnd = 16 + 4;  // the digits, a quote, "}}", a line feed

// Room kept for the report's text, by ships of the game.
inline constexpr size_t kReportBytesPerShip = 512;

// The decision as one line of the report, ended by a line feed; appended
// to `out`.
void AppendReportLine(std::string& out, const Decision& decision);

// The last line of the report; `saved` is null where ship.hst is not written.
std::string ReportEndRecord(int decisions, const Fingerprint* saved);

// The owners a decision concerns, ascending, each once, into `players`
// (room for one more than the decision's changes); how many.
size_t CollectPlayers(const Decision& decision, int16_t* players);

// The report's name for standard output.
inline constexpr std::string_view kReportToStandardOutput = "-";

// The new version that is to take the place of the file `path` (named as
// the host names it), or for standard output, made empty to be written
// piece by piece; kNoFile, with why, when that fails, with nothing left
// behind, and for a path whose last name is ship.hst, hullspec.dat or
// Skyhaul.log, or that of a run's temporary file (".NAME.skyhaul-N"), in any
// case (kGameFileName). Sync, then CommitNewVersion, put it in place.
Result<FileHandle> OpenReport(const Platform& platform, const std::string& path);

// The same, with `text` written into it whole and its writing to the disk
// started; Sync, then CommitNewVersion, put it in place.
Result<FileHandle> PrepareReport(const Platform& platform, const std::string& path,
                                 const std::string& text);

// The report's text is written as it grows, in pieces of this size, so that
// it is never held whole.
inline constexpr size_t kReportPieceSize = size_t{8} * 1024;
