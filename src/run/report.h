// The report: every decision of a run as one JSON object a line (JSON
// Lines), in the order of the log, for hosts that answer their players'
// questions with a script.
//
// {"line":"Ship 21 losing a multiple tow.","kind":"contest-lost","x":1234,"y":2345,
//  "ships":[{"ship":21,"owner":3}],
//  "strengths":[{"ship":21,"strength":815},{"ship":22,"strength":1304}],
//  "changes":[{"ship":21,"field":"Mission","before":7,"after":0},...]}
//
// "reason" follows "kind" for a rejected order; "owner" is null for a ship
// number that names no record; "strengths" appears for contests and rings.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tow/decision.h"

// The decision as one line of the report, ended by a line feed.
std::string ReportLine(const Decision& decision);

// The report's name for standard output.
inline constexpr std::string_view kReportToStandardOutput = "-";

// Writes `text` completely into a new file that is to take the place of the
// file `path` (named as the host names it), or for standard output; kNoFile
// when that fails, with nothing left behind, and for a path whose last name
// is ship.hst, hullspec.dat or Skyhaul.log, or that of a run's temporary
// file (".NAME.skyhaul-N"), in any case. CommitReplacement puts it in place.
FileHandle PrepareReport(FileSystem& files, const std::string& path, const std::string& text);
