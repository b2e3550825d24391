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

// Everyone's page, the host's.
inline constexpr int kEveryPlayer = 0;

struct PictureOutcome {
  bool made = false;
  std::string page;     // the whole page, when made
  std::string refusal;  // why the report cannot be used, when not made
};

// The page of the report `report_text` (JSON Lines, from its run record to
// its end record) for `player`, 1 to 11, or kEveryPlayer.
PictureOutcome PictureFromReport(std::string_view report_text, int player);

// `text` for HTML, as element text or as a quoted attribute's value: every
// character that could start markup is written as a reference, and bytes
// no page may hold (controls) as U+FFFD.
std::string HtmlEscape(std::string_view text);
