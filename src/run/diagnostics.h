// The lines a run adds on standard error, in the host's words, apart from
// the screen and the log, which keep their lines. Above all why a run
// failed: the line that a failure with an exit code adds, after "skyhaul: ",
// says what failed, where (the path as tried, absolute) and why (the
// system's own words, and what was wrong beside them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/exit_codes.h"
#include "platform/platform.h"

// What precedes every such line.
inline constexpr std::string_view kDiagnosticPrefix = "skyhaul: ";

// "PATH: REASON" for one step that failed.
std::string FileErrorText(const Status& error);

// REASON alone.
std::string FileProblemText(const Status& error);

// A failure of the game's files (10 to 14, 17, 18): for a file found
// nowhere, each place searched in order with why it did not serve.
// `saving` for the save of ship.hst.
std::string FilesFailureReason(const Status& failure, bool saving);

// The log could not be created (15; in a dry run, could not have been),
// written (16) or closed (19).
std::string LogFailureReason(int code, const Status& error, bool dry_run);

// Another run held the game's lock for the whole wait, or another program
// held its place (15).
std::string LockFailureReason(const Status& error, int waited_seconds);

// An internal check of the tow resolution failed at a map position (20 to 24).
std::string TowFailureReason(const Status& failure, int16_t x, int16_t y);

// The report could not be written or put in place (25), or was refused for
// a name a report never takes (kGameFileName).
std::string ReportFailureReason(const Status& error);

// The last line of a dry run that succeeded, with its prefix: nothing was
// written (but the report, if `reported`, and the page, if `pictured`), and how
// many decisions a real run would make (an undo: how many ships it would
// restore).
std::string DryRunSummary(int decisions, bool undo, bool reported, bool pictured = false);
