// The platform services on a POSIX system: standard output as the console,
// standard input as the keyboard, the terminal bell as the tone.
#pragma once

#include <string>
#include <vector>

#include "platform/native_file_system.h"
#include "platform/platform.h"
#include "platform/speaker_clock.h"
#include "platform/stream_console.h"
#include "rewrite_guard.h"

// Standard output as the console (or standard error, once asked), written
// with write(2); a terminal is watched.
class PosixConsole final : public StreamConsole {
 public:
  PosixConsole() : StreamConsole("\n") {}
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

 private:
  bool Watched(Stream stream) override;
  void WriteAll(Stream stream, std::string_view bytes) override;
};

class PosixKeyboard final : public Keyboard {
 public:
  void BeginKeyWait() override;
  void EndKeyWait() override;
  KeyState Poll() override;
  KeyPress ReadKey() override;

 private:
  bool terminal_ = false;
  bool have_byte_ = false;  // a byte taken by Poll, not yet handed out
  unsigned char byte_ = 0;
};

// `path` made absolute by the current directory, as it stands otherwise.
std::string AbsoluteHostPath(const std::string& path);

// What keeps an entry from being made in a directory, by the errno of the
// step that failed: a missing directory, one that may not be written, or
// the system's error alone.
FileProblem CreationProblem(int error);

// The guard of a rewrite in place on this system.
using NativeRewriteGuard = PosixRewriteGuard;

// All services of this platform, ready to be handed to a run.
struct PosixPlatform {
  PosixConsole console;
  PosixKeyboard keyboard;
  SystemSpeaker speaker;
  SystemClock clock;
  NativeRewriteGuard guard;
  NativeFileSystem files{guard};

  Platform Services() { return PlatformOf(console, keyboard, speaker, clock, files, guard); }
};

// The names the rest of the program knows this platform's services by.
using NativePlatform = PosixPlatform;

// Sets up the process for a run, before any file is opened: closed standard
// streams get the null device; neither a vanished reader of standard output
// nor a file-size limit ends the run half-way; the signals that end or stop
// it put back the terminal and remove temporary files first. The program's
// parameters tell whether a report or page may be written through one of
// the descriptors it was started with.
void PrepareProcess(int argc, char** argv);

// The program's parameters, as main was given them.
inline std::vector<std::string> ProgramParameters(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}
