// What the command line sets for a run: the settings of the tow model in
// the document's own names, the directories as typed and the options.
#pragma once

#include <cstdint>
#include <string>

#include "files/data_files.h"
#include "tow/resolution.h"

struct Settings {
  bool OneEngineTow = true;
  bool TowCloakedShips = false;
  int16_t BreakFreeMode = 0;  // 0 to 6
  // The two directories in the case they were typed in, each empty or
  // ending in '\' or ':'; the files are looked for by these.
  std::string typed_match_dir;
  std::string typed_game_dir;
  bool dry_run = false;      // decisions on the screen only; no file is written
  bool quiet = false;        // nothing on the screen unless the run fails
  bool no_wait = false;      // no key wait after a failure
  bool strict = false;       // what would be warned of refuses the run instead
  std::string report_file;   // where the decisions go as JSON Lines; empty for none
  std::string undo_report;   // the report of the run to take back; empty for a run
  std::string report_dir;    // where a report named by the run's start goes; empty for none
  std::string picture_file;  // where the page of the run goes; empty for none
  std::string from_report;   // the report the page is made of, without a run; empty for a run
  int16_t player = 0;        // whose page: 1 to 11, or 0 for the host's

  TowSettings Tow() const { return {OneEngineTow, TowCloakedShips, BreakFreeMode}; }
  SearchPlaces Places() const { return {typed_match_dir, typed_game_dir}; }
};
