// The command line: up to three parameters, the switches /no1, /tcs and /bfX
// (also with '-', in any case) and up to two directories, the last the match
// directory and the one before it the game directory; and the long options,
// which are not counted among the parameters.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/status.h"
#include "run/run_state.h"
#include "run/run_status.h"

inline constexpr size_t kMaxDirectoryLength = 100;

enum class CommandLineAction {
  kRun,
  kShowVersion,  // --version: the version alone, no file touched
  kShowHelp,     // --help: the help text, no file touched
  kShowUsage,    // the usage screen: asked for with '?' or -h, or a command line refused
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  // For a refused command line, the rule that refused it as its reason, for
  // standard error, and the usage screen's exit code; ok where the usage
  // screen was asked for.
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
// its own; nothing is shown. `files` tells whether two paths name one file.
CommandLine ParseCommandLine(Settings& settings, FileSystem& files,
                             const std::vector<std::string>& typed);

// The usage screen, to the console only; returns the run's end with -1
// (exit code 255), its reason `refusal` after "command line refused: "
// unless that is empty.
[[nodiscard]] RunStatus ShowUsage(Console& console, const std::string& refusal);

// The help of --help: the DOS switches and every long option, a line each.
void ShowHelp(Console& console);

// A warning, without "skyhaul: warning: ", for each of `directories` that
// looks like a switch (a '/' or '-', then a letter, and no further
// separator) and names no existing directory, with the switch it may have
// meant.
std::vector<std::string> SwitchLikeDirectories(FileSystem& files,
                                               const std::vector<std::string>& directories);

// A warning, as above, where the match directory of `settings` is the parent
// of its game directory: the two look swapped. Empty where they do not.
std::string SwappedDirectories(FileSystem& files, const Settings& settings);
