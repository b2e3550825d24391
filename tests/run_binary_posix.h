// Runs of the built program that go on while the test does something else.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/run_binary.h"

struct StartedRun {
  pid_t pid = -1;
  int screen = -1;       // the read end of its standard output, if kept
  int errors = -1;       // the read end of its standard error, if kept
  int input_read = -1;   // both ends of its input pipe, if any: what it
  int input_write = -1;  // leaves there stays for the test to read
};

// Where the program's standard output goes: a pipe, or a pseudo-terminal
// that is the terminal of its session, as a host's console would be.
enum class Screen { kPipe, kTerminal };

// The run's `screen` is the test's end of that pipe or terminal.
StartedRun StartSkyhaulBinary(const RunOptions& options, Screen screen = Screen::kPipe);

// Waits for the run to end and collects what it left.
RunResult FinishSkyhaulBinary(StartedRun& run);

// In a child about to become the program under a tracer: a sanitized build
// cannot look for leaks while it is traced, and would fail for that alone.
void NoLeakCheckWhileTraced();

// In a child: becomes the program argv[0] with `argv`; exits with 127 where
// that fails.
[[noreturn]] void ExecArguments(std::vector<std::string>& argv);
