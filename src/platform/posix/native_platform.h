// The platform services on a POSIX system: standard output as the console,
// standard input as the keyboard, the terminal bell as the tone.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "directory_cache.h"
#include "platform/platform.h"
#include "platform/speaker_clock.h"
#include "platform/stream_console.h"

// Standard output as the console (or standard error, once asked), written
// with write(2); a terminal is watched.
class PosixConsole final : public StreamConsole {
 public:
  PosixConsole() : StreamConsole("\n") {}
  ~PosixConsole() override { Flush(); }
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

// The file-size limit of the process (RLIMIT_FSIZE), and the terminating and
// stop signals held while a file is rewritten in place.
class PosixRewriteGuard final : public RewriteGuard {
 public:
  bool SizeLimitAllows(uint64_t size) override;
  void BeginRewriteInPlace() override;
  void EndRewriteInPlace() override;
};

// The files of this system, and the game's lock, which is taken in the
// game's directory as its files are found.
class PosixFileSystem final : public FileSystem, public GameLock {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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

  // How many directories have been read to find names in them.
  int directory_listings() const { return directories_.listings(); }

 private:
  struct OpenFile {
    int fd = -1;
    std::string path;      // the host path it was opened or created at
    std::string replaces;  // for a replacement: the path it replaces
    // For a temporary file: the file made, told apart from any other that
    // may later have its name.
    uint64_t dev = 0;
    uint64_t ino = 0;
    // A new version written through a stream: what is written waits here
    // for CommitReplacement.
    bool stream = false;
    std::string gathered;
    FileError failure;  // of the last operation on it that failed
  };
  FileHandle Register(int fd, std::string path, std::string replaces = {});
  // Notes why an open, a creation, a check or a lock failed at `path`;
  // kNoFile.
  FileHandle Refuse(FileProblem problem, int error, const std::string& path);
  // Notes that an operation on `file` failed with the system's `error`.
  void Failed(FileHandle file, int error);
  FileHandle RegisterStream(int fd, std::string path);
  OpenFile* Find(FileHandle file);
  FileHandle CreateTemporaryBeside(const std::string& target);
  // The path the text file `name` in `dos_dir` is made at, and in `dir` the
  // host directory it is in.
  std::string TextPlace(std::string_view dos_dir, std::string_view name, std::string& dir);
  // Whether the temporary file's name still is the file made.
  static bool StillMade(const OpenFile& file);
  FileHandle CreateTemporaryBeside(const std::string& target, std::string_view name);
  ReplaceStatus WriteNewVersionInPlace(FileHandle replacement);

  std::vector<OpenFile> files_;
  DirectoryCache directories_;
  FileError open_failure_;  // of the last failed step without a file
  int game_lock_ = -1;      // the match directory, open for its lock
  std::string game_lock_path_;
  bool game_locked_ = false;
  FileError lock_failure_;  // of the last try that found the lock busy
  // A new version written in place meets the limit and the hold the save does.
  PosixRewriteGuard rewrite_guard_;
  // Where ship.hst was renamed, while the directory's flush waits for the
  // new version's rename.
  std::string unflushed_directory_;
};

// `path` made absolute by the current directory, as it stands otherwise.
std::string AbsoluteHostPath(const std::string& path);

// What keeps an entry from being made in a directory, by the errno of the
// step that failed: a missing directory, one that may not be written, or
// the system's error alone.
FileProblem CreationProblem(int error);

// The errno a fault of a test stands for.
inline constexpr SystemError kInjectedSystemError = EIO;

// All services of this platform, ready to be handed to a run.
struct PosixPlatform {
  PosixConsole console;
  PosixKeyboard keyboard;
  SystemSpeaker speaker;
  SystemClock clock;
  PosixFileSystem files;
  PosixRewriteGuard guard;

  Platform Services() { return {&console, &keyboard, &speaker, &clock, &files, &files, &guard}; }
};

// The names the rest of the program knows this platform's services by.
using NativePlatform = PosixPlatform;
using NativeFileSystem = PosixFileSystem;
using NativeRewriteGuard = PosixRewriteGuard;

// Sets up the process for a run, before any file is opened: closed standard
// streams get the null device; neither a vanished reader of standard output
// nor a file-size limit ends the run half-way; the signals that end or stop
// it put back the terminal and remove temporary files first.
void PrepareProcess();

// The program's parameters, as main was given them.
inline std::vector<std::string> ProgramParameters(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}
