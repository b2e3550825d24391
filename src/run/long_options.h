// The options beyond the DOS command line, all of them starting with "--".
// They are taken out of the parameters before the switches and directories
// are read, so they mix freely with those.
#pragma once

#include <string>
#include <vector>

struct LongOptions {
  bool help = false;     // --help
  bool version = false;  // --version
  bool dry_run = false;  // --dry-run
  bool unknown = false;  // a "--" parameter that is no option, or a report name refused
  std::string report;    // --report FILE or --report=FILE, as typed
  std::string undo;      // --undo REPORT or --undo=REPORT, as typed
};

// The parameters that are left once every long option is taken out of them.
std::vector<std::string> TakeLongOptions(const std::vector<std::string>& parameters,
                                         LongOptions& options);
