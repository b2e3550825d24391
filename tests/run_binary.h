// Runs the built program as a host would, and collects what it left.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class Input {
  kEndOfInput,  // /dev/null
  kClosed,      // no standard input at all
  kPipe,        // a pipe holding `piped`, kept open by the test
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::string directory;  // where it runs
  Input input = Input::kEndOfInput;
  std::string piped;
  bool output_closed = false;  // no standard output: the screen is not kept
  bool error_closed = false;   // no standard error
  bool unprivileged = false;   // as the user nobody, when the tests run as root
  bool may_give_away = false;  // unprivileged, but allowed to change a file's owner
  int time_limit_seconds = 0;  // killed when it runs longer; 0 for no limit
  long file_size_limit = 0;    // the largest file it may write, in bytes; 0 for none
  // A command the program runs under, such as a tracer, its first word a
  // full path; not together with `unprivileged` (POSIX only).
  std::vector<std::string> run_under;
  // Called in the new process just before the program starts (POSIX only).
  std::function<void()> before_start;
  // Another build of the program, run as it is, without the emulator: the
  // one a cross build is compared with (POSIX only); empty for the built one.
  std::string other_program;
};

struct RunResult {
  int exit_code = -1;        // -1 when the program did not exit by itself
  int signal = 0;            // the signal that ended it, if one did
  std::string screen;        // standard output
  std::string errors;        // standard error
  std::string left_in_pipe;  // what the program did not take from the pipe
};

RunResult RunSkyhaulBinary(const RunOptions& options);

// Options for a run in `directory` with `arguments`, at end of input.
inline RunOptions In(std::string directory, std::vector<std::string> arguments = {}) {
  RunOptions options;
  options.directory = std::move(directory);
  options.arguments = std::move(arguments);
  return options;
}

bool RunningAsRoot();
// The program built for another machine runs under an emulator (qemu-user),
// which the tests start it through; a test of what only the machine's own
// kernel shows (a tracer's view of its calls, a terminal) skips itself there.
bool UnderEmulator();
// The emulator and its arguments, to put before the program; empty for a
// native build.
std::vector<std::string> EmulatorCommand();
// Whether a run can be made as the user nobody: as root, with setpriv.
bool UnprivilegedRunsPossible();
