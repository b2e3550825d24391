// The names of the reports that --report-dir keeps, one a run, made from the
// run's start, none ever put in the place of another file.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/run_state.h"
#include "run/run_status.h"

// How far the suffixes of one second's names go: -2 to -999.
inline constexpr int kMostReportSuffixes = 999;

// The path in `dir` of the report of a run started at `started`:
// skyhaul-YYYYMMDD-HHMMSS.jsonl for `suffix` 1, with -SUFFIX before
// ".jsonl" from 2 on.
std::string ReportNameInDirectory(std::string dir, const LocalDateTime& started, int suffix);

// Names the report (settings.report_file) by the first suffix that nothing
// has yet.
[[nodiscard]] RunStatus NameReportInDirectory(RunState& state);

// Puts the waiting report, flushed, in place under its name, or where that
// has been taken since it was named (by a run of another game in the same
// second), under the next suffix that is free; never in the place of
// anything. kTaken where every suffix is.
[[nodiscard]] Status CommitReportUnderFreeName(RunState& state);

// Why a report has no name: every suffix is taken.
std::string EveryReportNameTaken(const RunState& state);
