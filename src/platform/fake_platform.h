// Platform services for tests: they record what the program did and can be
// told to fail. The file system works on real files in a scratch directory
// and fails the operation of a chosen number on request.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "native_platform.h"
#include "platform/console_cursor.h"
#include "platform/file_system_wrapper.h"
#include "platform/platform.h"

class FakeConsole final : public Console {
 public:
  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;
  void StartFreshLine() override;
  void Flush() override { ++flushes; }
  void WriteDiagnostic(std::string_view line) override;
  void UseStandardError() override { on_standard_error = true; }

  std::string output;       // the bytes as a line-oriented screen gets them
  std::string diagnostics;  // the lines for standard error, each ended by '\n'
  int flushes = 0;
  bool on_standard_error = false;

 private:
  void Emit(const std::string& bytes);
  ConsoleCursor cursor_;
};

class FakeKeyboard final : public Keyboard {
 public:
  void BeginKeyWait() override { ++waits_begun; }
  void EndKeyWait() override { ++waits_ended; }
  KeyState Poll() override;
  KeyPress ReadKey() override;

  std::deque<KeyPress> keys;        // keys typed so far
  int key_arrives_after_polls = 0;  // the first key shows only after this many polls
  bool closed = false;              // end of input once no key is left
  int polls = 0;
  int keys_read = 0;
  int waits_begun = 0;
  int waits_ended = 0;
};

class FakeSpeaker final : public Speaker {
 public:
  void Tone(int frequency_hz, int milliseconds) override;
  void Delay(int milliseconds) override;

  std::vector<int> tones;   // frequencies
  std::vector<int> delays;  // every delay's length, and every tone's
};

class FakeClock final : public Clock {
 public:
  LocalDateTime Now() override { return now; }
  LocalDateTime now{2000, 3, 7, 9, 5, 3};
};

enum class FileOp {
  kOpen,
  kCreate,
  kCanCreate,
  kSeek,
  kRead,
  kWrite,
  kSync,
  kClose,
  kCreateReplacement,
  kFinishReplacement,
  kCommitReplacement,
  kLock,
};

// The files of this machine, with one operation failing on request: the
// operation numbered `fail_at`, counting from 1 over all operations, the
// game's lock among them. A step made to fail gives the system's error
// kInjectedSystemError (EIO; on Windows ERROR_IO_DEVICE) as its reason, at
// the path it was given. It is also the lock and the rewrite guard of the
// run, so that one log holds every step in its order.
class FaultyFileSystem final : public FileSystemWrapper, public GameLock, public RewriteGuard {
 public:
  FaultyFileSystem() : FileSystemWrapper(real_) {}

  // Steps that open or make a file: the file's name goes into the log.
  FileHandle OpenExisting(std::string_view dos_dir, std::string_view name, OpenMode mode) override;
  FileHandle CreateText(std::string_view dos_dir, std::string_view name) override;
  FileHandle OpenToRead(std::string_view host_path) override;
  FileHandle CreateReplacement(FileHandle original) override;
  FileHandle CreateNewVersion(std::string_view host_path) override;
  FileHandle CreateStandardOutputVersion() override;
  // A failure of this one is the answer that the text file cannot be
  // created.
  bool CanCreateText(std::string_view dos_dir, std::string_view name) override;

  // Steps on an open file.
  bool Seek(FileHandle file, uint64_t offset) override;
  int64_t Read(FileHandle file, std::span<uint8_t> buffer) override;
  int64_t Write(FileHandle file, std::span<const uint8_t> data) override;
  bool Sync(FileHandle file) override;
  bool Close(FileHandle file) override;

  // Steps of a replacement, which fail as `step_failure` says.
  ReplaceStatus WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) override;
  ReplaceStatus FinishReplacement(FileHandle original, FileHandle replacement) override;
  ReplaceStatus CommitReplacement(FileHandle original, FileHandle replacement) override;
  ReplaceStatus CommitAsNewFile(FileHandle replacement, std::string_view host_path) override;

  // The reason of a step made to fail, or else the real one.
  FileError FailureOf(FileHandle file) override;
  // The other steps (DirectoryExists, FullPath, DiscardReplacement,
  // RemoveStaleReplacements) go through to the real file system uncounted.

  LockStatus LockGame(std::string_view dos_dir) override;
  FileError FailureOfLock() override;

  bool SizeLimitAllows(uint64_t size) override;
  void BeginRewriteInPlace() override;
  void EndRewriteInPlace() override;

  // One operation: its kind and the name of the file it was on ("ship.hst",
  // "Skyhaul.log", ...; "replacement" for the file that replaces another,
  // "new version" and "standard output" for the report's).
  struct Operation {
    FileOp op;
    std::string file;
    bool in_rewrite = false;          // made while a file was rewritten in place
    OpenMode mode = OpenMode::kRead;  // for kOpen: what the file was opened for
  };

  int fail_at = 0;                // 0: nothing fails; operations count from 1
  std::vector<int> also_fail_at;  // further operations that fail, by number
  // How a failing step of a replacement fails: kRefused as the place
  // refuses it (no rename, no space), kFailed as lost data.
  ReplaceStatus step_failure = ReplaceStatus::kFailed;
  int lock_busy_tries = 0;           // so many tries find the game's lock held elsewhere
  uint64_t size_limit = UINT64_MAX;  // the file-size limit, in bytes
  std::vector<Operation> log;        // every operation, in order
  bool rewriting_in_place = false;   // between BeginRewriteInPlace and its end

  int operations() const { return static_cast<int>(log.size()); }
  // How many directories the file system has read to find names in them.
  int directory_listings() const { return real_.directory_listings(); }

 private:
  // Whether the next operation fails; one that does notes its reason, for
  // the file `handle` (kNoFile for a step that makes none) at `path`.
  bool Fails(FileOp op, const std::string& file, FileHandle handle, const std::string& path);
  bool Fails(FileOp op, const std::string& file);
  bool Fails(FileOp op, FileHandle handle);
  FileHandle Named(FileHandle handle, std::string name);

  NativeFileSystem real_;
  NativeRewriteGuard real_guard_;
  std::vector<std::string> names_;  // by handle
  // The reasons of the steps made to fail, by handle; a step that goes
  // through to the real file system leaves the reason to it.
  std::map<FileHandle, FileError> injected_;
  FileError lock_injected_;  // the reason of a busy lock made here
  int rewrite_depth_ = 0;    // holds of the rewrite's guard, which may nest
};

struct FakePlatform {
  FakeConsole console;
  FakeKeyboard keyboard;
  FakeSpeaker speaker;
  FakeClock clock;
  FaultyFileSystem files;

  Platform Services() { return {&console, &keyboard, &speaker, &clock, &files, &files, &files}; }
};
