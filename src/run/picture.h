// The picture of a run: one HTML page, made from the run's report alone, so
// that the page a run writes and the page made later from its report are
// the same bytes. It holds a map of the positions where decisions were
// made, a diagram of each position's ships and tow orders, the decisions as
// a list and the record of the run; a player's page holds only the
// decisions that concern that player, and none of the host's paths or
// fingerprints.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

// Everyone's page, the host's.
inline constexpr int kEveryPlayer = 0;

// The whole page of the report `report_text` (JSON Lines, from its run
// record to its end record) for `player`, 1 to 11, or kEveryPlayer. Where the
// report cannot be used, a status of exit code 28 (kReportUnusable) whose
// reason says why; a caller that reads it for another step gives its own.
Result<std::string> PictureFromReport(std::string_view report_text, int player);

// `text` for HTML, as element text or as a quoted attribute's value: every
// character that could start markup is written as a reference, and bytes
// no page may hold (controls) as U+FFFD.
std::string HtmlEscape(std::string_view text);
