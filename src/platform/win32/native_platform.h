// The platform services on Windows: the console, the keyboard as the C
// runtime polls it, the system's beep, and files named the DOS way natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/native_file_system.h"
#include "platform/platform.h"
#include "platform/speaker_clock.h"
#include "platform/stream_console.h"

// The console window, or standard output (or standard error, once asked)
// where that is a pipe or file; a console window is watched.
class Win32Console final : public StreamConsole {
 public:
  Win32Console() : StreamConsole("\r\n") {}
  ~Win32Console() override;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

 private:
  bool Watched(Stream stream) override;
  void WriteAll(Stream stream, std::string_view bytes) override;
  // Names in a diagnostic may hold any letter: a console window is given
  // them as UTF-16, whatever its code page; a pipe or file gets UTF-8.
  void WriteDiagnosticBytes(std::string_view bytes) override;
};

class Win32Keyboard final : public Keyboard {
 public:
  void BeginKeyWait() override {}
  void EndKeyWait() override {}
  KeyState Poll() override;
  KeyPress ReadKey() override;

 private:
  bool have_byte_ = false;  // a byte taken from a pipe or file by Poll
  unsigned char byte_ = 0;
};

// No file-size limit here; a file rewritten in place holds off the console's
// end (Ctrl+C, the window closing) until the rewrite is over.
class Win32RewriteGuard final : public RewriteGuard {
 public:
  bool SizeLimitAllows(uint64_t /*size*/) override { return true; }
  void BeginRewriteInPlace() override;
  void EndRewriteInPlace() override;

 private:
  int depth_ = 0;
};

// `path` made absolute by the current directory and drive.
std::string AbsoluteHostPath(const std::string& path);

// The guard of a rewrite in place on this system.
using NativeRewriteGuard = Win32RewriteGuard;

struct Win32Platform {
  Win32Platform() { files.ReportTo(&console); }

  Win32Console console;
  Win32Keyboard keyboard;
  SystemSpeaker speaker;
  SystemClock clock;
  NativeRewriteGuard guard;
  NativeFileSystem files{guard};

  Platform Services() { return PlatformOf(console, keyboard, speaker, clock, files, guard); }
};

// The names the rest of the program knows this platform's services by.
using NativePlatform = Win32Platform;

// Sets up the process for a run: a missing standard handle gets the NUL
// device, and no dialog box may stop the run, as a missing disk would show
// one. The parameters are the program's, as main was given them.
void PrepareProcess(int argc, char** argv);

// Whether the process was started with a standard output of its own.
bool StartedWithStandardOutput();

// The program's parameters in UTF-8, taken from the command line as the
// process was given it, in UTF-16: argv holds them in the ANSI code page,
// where every letter outside it is a '?', which asks for the usage screen.
// So a '?' among these is one that was typed.
std::vector<std::string> ProgramParameters(int argc, char** argv);
