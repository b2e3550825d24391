// The names of the reports that --report-dir keeps, one a run, made from the
// run's start, none ever put in the place of another file.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/status.h"

// How far the suffixes of one second's names go: -2 to -999.
inline constexpr int kMostReportSuffixes = 999;

// The path in `dir` of the report of a run started at `started`:
// skyhaul-YYYYMMDD-HHMMSS.jsonl for `suffix` 1, with -SUFFIX before
// ".jsonl" from 2 on.
std::string ReportNameInDirectory(std::string dir, const LocalDateTime& started, int suffix);

// A report's name: its path and, in --report-dir, its suffix.
struct ReportName {
  std::string path;
  int suffix = 1;  // 1: none
};

// The name in `dir` of the report of a run started at `started` by the
// first suffix that nothing has yet; 25 when every suffix is taken.
[[nodiscard]] Result<ReportName> NameReportInDirectory(FileNames& names, const std::string& dir,
                                                       const LocalDateTime& started);

// Puts the waiting `report`, flushed, in place under its `name`, or where
// that has been taken since it was named (by a run of another game in the
// same second), under the next suffix that is free, which `name` then
// tells; never in the place of anything. kTaken where every suffix is.
[[nodiscard]] Status CommitReportUnderFreeName(NewVersions& versions, FileHandle report,
                                               const std::string& dir, const LocalDateTime& started,
                                               ReportName& name);

// Why a report in `dir` has no name: every suffix is taken.
std::string EveryReportNameTaken(const std::string& dir, const LocalDateTime& started);
