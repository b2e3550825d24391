// The options beyond the DOS command line, all of them starting with "--".
// They are taken out of the parameters before the switches and directories
// are read, so they mix freely with those, and are not counted among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LongOptions {
  bool help = false;           // --help
  bool version = false;        // --version
  bool dry_run = false;        // --dry-run
  bool quiet = false;          // --quiet
  bool no_wait = false;        // --no-wait: no key wait after a failure
  bool strict = false;         // --strict: what would be warned of refuses the run
  bool no_one_engine = false;  // --no-one-engine, as /no1
  bool tow_cloaked = false;    // --tow-cloaked, as /tcs
  int16_t break_free = -1;     // --break-free=N, as /bfN; -1 for none
  // How many of the other parameters stand left of the first --break-free=N:
  // of it and a /bfX, the leftmost wins.
  size_t break_free_after = 0;
  std::string report;       // --report FILE or --report=FILE, as typed
  std::string undo;         // --undo REPORT or --undo=REPORT, as typed
  std::string report_dir;   // --report-dir DIR or --report-dir=DIR, as typed
  std::string picture;      // --picture PAGE or --picture=PAGE, as typed
  std::string from_report;  // --from-report REPORT or --from-report=REPORT, as typed
  int16_t player = 0;       // --player N, 1 to 11; 0 for none
  // How many of the other parameters stand left of "--", after which every
  // parameter is a directory; all of them where there is none.
  size_t directories_from = static_cast<size_t>(-1);
  // The rule that refused the first "--" parameter refused (an option the
  // program does not have, a file option without its file, a mode out of
  // range); empty when none was.
  std::string refusal;
};

// The parameters that are left once every long option is taken out of them.
std::vector<std::string> TakeLongOptions(const std::vector<std::string>& parameters,
                                         LongOptions& options);

// How many single edits (a letter added, dropped, changed, or two side by
// side swapped) make `a` into `b`.
size_t SpellingDistance(std::string_view a, std::string_view b);

// The long option (with "--") that `typed`, a mistyped one without its
// dashes and any "=VALUE", most likely meant, with that value: close in
// spelling, in any case, or a DOS switch under a long option's dashes
// ("no1", "bf4"); empty when none is close.
std::string NearestLongOption(std::string_view typed);
