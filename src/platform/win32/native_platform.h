// The platform services on Windows: the console, the keyboard as the C
// runtime polls it, the system's beep, and files named the DOS way natively.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/speaker_clock.h"
#include "platform/stream_console.h"

// The console window, or standard output (or standard error, once asked)
// where that is a pipe or file; a console window is watched.
class Win32Console final : public StreamConsole {
 public:
  Win32Console() : StreamConsole("\r\n") {}
  ~Win32Console() override { Flush(); }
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
};

// The files of this system, and the game's lock, which is taken in the
// game's directory as its files are found.
class Win32FileSystem final : public FileSystem, public GameLock {
 public:
  Win32FileSystem() = default;
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  FileError FailureOf(FileHandle file) override;
  bool DirectoryExists(std::string_view dos_dir) override;
  FileHandle OpenExisting(std::string_view dos_dir, std::string_view name, OpenMode mode) override;
  FileHandle CreateText(std::string_view dos_dir, std::string_view name) override;
  FileHandle OpenToRead(std::string_view host_path) override;
  std::string FullPath(FileHandle file) override;
  bool CanCreateText(std::string_view dos_dir, std::string_view name) override;
  bool Seek(FileHandle file, uint64_t offset) override;
  int64_t Read(FileHandle file, std::span<uint8_t> buffer) override;
  int64_t Write(FileHandle file, std::span<const uint8_t> data) override;
  bool Sync(FileHandle file) override;
  bool Close(FileHandle file) override;
  FileHandle CreateReplacement(FileHandle original) override;
  ReplaceStatus WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) override;
  ReplaceStatus FinishReplacement(FileHandle original, FileHandle replacement) override;
  ReplaceStatus CommitReplacement(FileHandle original, FileHandle replacement) override;
  void DiscardReplacement(FileHandle replacement) override;
  FileHandle CreateNewVersion(std::string_view host_path) override;
  FileHandle CreateStandardOutputVersion() override;
  void RemoveStaleReplacements(FileHandle original) override;
  LockStatus LockGame(std::string_view dos_dir) override;
  FileError FailureOfLock() override { return lock_failure_; }

  // Names are matched by the system here: no directory is ever read for them.
  int directory_listings() const { return 0; }

  // Where the lines for people about files go: a file in use, a lock that
  // cannot be had.
  void ReportTo(Console* console) { diagnostics_ = console; }

 private:
  struct OpenFile {
    void* handle = nullptr;  // a Win32 HANDLE; nullptr when closed
    std::string path;
    std::string replaces;  // for a replacement: the path it replaces
    // Standard output taking a new version: what is written waits here for
    // CommitReplacement.
    bool stream = false;
    std::string gathered;
    FileError failure;  // of the last operation on it that failed
  };
  FileHandle Register(void* handle, std::string path, std::string replaces = {});
  // Notes why an open, a creation, a check or a lock failed at `path`;
  // kNoFile.
  FileHandle Refuse(FileProblem problem, unsigned long error, const std::string& path);
  // Notes that an operation on `file` failed with the system's `error`.
  void Failed(FileHandle file, unsigned long error);
  OpenFile* Find(FileHandle file);
  FileHandle CreateTemporaryBeside(const std::string& target, const std::string& name,
                                   unsigned long attributes);
  // CreateFileW of `path`, the file `name` of the game, sharing reading
  // alone; INVALID_HANDLE_VALUE where it fails or that file is in use.
  void* OpenWaiting(const std::string& path, const std::string& name, unsigned long access,
                    unsigned long disposition, unsigned long flags);
  FileHandle OpenStream(const std::string& path);
  void Warn(const std::string& line);

  std::vector<OpenFile> files_;
  FileError open_failure_;        // of the last failed step without a file
  void* game_lock_ = nullptr;     // the open lock file of the game, once taken
  FileError lock_failure_;        // of the last try that found the lock busy
  std::set<std::string> in_use_;  // the files given up, held by another program
  Console* diagnostics_ = nullptr;
};

// `path` made absolute by the current directory and drive.
std::string AbsoluteHostPath(const std::string& path);

// The system's error a fault of a test stands for: ERROR_IO_DEVICE.
inline constexpr SystemError kInjectedSystemError = 1117;

struct Win32Platform {
  Win32Platform() { files.ReportTo(&console); }

  Win32Console console;
  Win32Keyboard keyboard;
  SystemSpeaker speaker;
  SystemClock clock;
  Win32FileSystem files;
  Win32RewriteGuard guard;

  Platform Services() { return {&console, &keyboard, &speaker, &clock, &files, &files, &guard}; }
};

// The names the rest of the program knows this platform's services by.
using NativePlatform = Win32Platform;
using NativeFileSystem = Win32FileSystem;
using NativeRewriteGuard = Win32RewriteGuard;

// Sets up the process for a run: a missing standard handle gets the NUL
// device, and no dialog box may stop the run, as a missing disk would show
// one.
void PrepareProcess();

// Whether the process was started with a standard output of its own.
bool StartedWithStandardOutput();

// The program's parameters in UTF-8, taken from the command line as the
// process was given it, in UTF-16: argv holds them in the ANSI code page,
// where every letter outside it is a '?', which asks for the usage screen.
// So a '?' among these is one that was typed.
std::vector<std::string> ProgramParameters(int argc, char** argv);
