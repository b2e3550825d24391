// The command line: up to three parameters, the switches /no1, /tcs and /bfX
// (also with '-', in any case) and up to two directories, the last the match
// directory and the one before it the game directory.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

inline constexpr size_t kMaxDirectoryLength = 100;

enum class CommandLineAction {
  kRun,
  kShowVersion,  // --version: the version alone, no file touched
};

// Takes out the long options, then sets the switches and the two
// directories, brought into a form to which a file name is appended
// directly. Shows the usage screen and aborts for a request for help or a
// command line it refuses, among them one whose directories, so brought, are
// longer than 100 characters, and one with an unknown "--" option.
CommandLineAction ParseCommandLine(RunState& state, const std::vector<std::string>& typed);

// The usage screen, to the console only; then aborts with -1 (exit code 255).
[[noreturn]] void ShowUsage(RunState& state);
