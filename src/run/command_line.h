// The command line: up to three parameters, the switches /no1, /tcs and /bfX
// (also with '-', in any case) and up to two directories, the last the match
// directory and the one before it the game directory; and the long options,
// which are not counted among the parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/status.h"
#include "run/settings.h"

inline constexpr size_t kMaxDirectoryLength = 100;

enum class CommandLineAction {
  kRun,
  kShowVersion,  // --version: the version alone, no file touched
  kShowHelp,     // --help: the help text, no file touched
  kShowUsage,    // the usage screen: asked for with '?' or -h, or a command line refused
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  // Where the usage screen is shown, the end of the run: its exit code, and
  // for a refused command line the rule that refused it (CommandLineRefusal);
  // ok for every other action.
  Status refusal;
  // The parameters taken as directories, as typed, in their order, but for
  // those after "--", which were meant as directories.
  std::vector<std::string> directories;
  // How many parameters name directories, with those after "--".
  size_t directory_count = 0;
};

// Takes out the long options, then sets the switches and the two
// directories, brought into a form to which a file name is appended
// directly, in `settings`, which it fills. A request for help, or a command
// line it refuses (among them one whose directories, so brought, are longer
// than 100 characters, and one with an unknown "--" option) is an action of
// its own; nothing is shown. `names` tells whether two paths name one file.
CommandLine ParseCommandLine(Settings& settings, FileNames& names,
                             const std::vector<std::string>& typed);

// The usage screen, to the console only; returns `end`, the run's end that
// shows it (CommandLineRefusal).
[[nodiscard]] Status ShowUsage(Console& console, Status end);

// The help of --help: the DOS switches and every long option, a line each.
void ShowHelp(Console& console);

// A warning, without "skyhaul: warning: ", for each of `directories` that
// looks like a switch (a '/' or '-', then a letter, and no further
// separator) and names no existing directory in `names`, with the switch it
// may have meant.
std::vector<std::string> SwitchLikeDirectories(FileNames& names,
                                               const std::vector<std::string>& directories);

// A warning, as above, where the match directory of `settings` is the parent
// of its game directory: the two look swapped. Empty where they do not.
std::string SwappedDirectories(FileNames& names, const Settings& settings);
