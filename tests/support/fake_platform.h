// Platform services for tests: they record what the program did and can be
// told to fail. The file system works on real files in a scratch directory
// and fails the operation of a chosen number on request.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "native_platform.h"
#include "platform/console_cursor.h"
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

// The system's error a fault of a test stands for.
#ifdef _WIN32
inline constexpr SystemError kInjectedSystemError = 1117;  // ERROR_IO_DEVICE
#else
inline constexpr SystemError kInjectedSystemError = EIO;
#endif

// The files of this machine, with one operation failing on request: the
// operation numbered `fail_at`, counting from 1 over all operations, the
// game's lock among them. A step made to fail gives the system's error
// kInjectedSystemError as its reason, at the path it was given. It is also
// the lock and the rewrite guard of the run, so that one log holds every step
// in its order, and the guard of the file system it hands the steps to.
class FaultyFileSystem final : public FileNames,
                               public OpenFiles,
                               public GameFiles,
                               public TextFiles,
                               public NewVersions,
                               public GameLock,
                               public RewriteGuard {
 public:
  FaultyFileSystem() : real_(*this) {}

  // Steps that open or make a file: the file's name goes into the log.
  Result<FileHandle> OpenExisting(std::string_view dos_dir, std::string_view name,
                                  OpenMode mode) override;
  Result<FileHandle> CreateText(std::string_view dos_dir, std::string_view name) override;
  Result<FileHandle> OpenToRead(std::string_view host_path) override;
  FileHandle CreateReplacement(FileHandle original) override;
  Result<FileHandle> CreateNewVersion(std::string_view host_path) override;
  Result<FileHandle> CreateStandardOutputVersion() override;
  // A failure of this one is the answer that the text file cannot be
  // created.
  Status CanCreateText(std::string_view dos_dir, std::string_view name) override;

  // Steps on an open file.
  Status Seek(FileHandle file, uint64_t offset) override;
  Result<size_t> Read(FileHandle file, std::span<uint8_t> buffer) override;
  Status Write(FileHandle file, std::span<const uint8_t> data) override;
  // A step of kWrite as Write is.
  Status WriteWhole(FileHandle version, std::string text) override;
  Status Sync(FileHandle file) override;
  Status Close(FileHandle file) override;

  // Steps of a replacement, which fail as `step_failure` says.
  Status WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) override;
  Status FinishReplacement(FileHandle original, FileHandle replacement) override;
  Status CommitReplacement(FileHandle original, FileHandle replacement) override;
  Status CommitNewVersion(FileHandle version) override;
  Status CommitAsNewFile(FileHandle version, std::string_view host_path) override;

  // The other steps go through to the real file system uncounted.
  bool DirectoryExists(std::string_view dos_dir) override { return real_.DirectoryExists(dos_dir); }
  std::string DirectoryPath(std::string_view dos_dir) override {
    return real_.DirectoryPath(dos_dir);
  }
  bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) override {
    return real_.IsParentDirectory(parent_dos, child_dos);
  }
  bool EntryExists(std::string_view host_path) override { return real_.EntryExists(host_path); }
  std::string AbsolutePath(std::string_view host_path) override {
    return real_.AbsolutePath(host_path);
  }
  std::string FullPath(FileHandle file) override { return real_.FullPath(file); }
  Status WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) override {
    return real_.WriteAt(file, offset, data);
  }
  void StartWriteBack(FileHandle file) override { real_.StartWriteBack(file); }
  void RemoveStaleReplacements(FileHandle original) override {
    real_.RemoveStaleReplacements(original);
  }
  void DiscardReplacement(FileHandle replacement) override {
    real_.DiscardReplacement(replacement);
  }
  void DiscardNewVersion(FileHandle version) override { real_.DiscardNewVersion(version); }
  bool Gathers(FileHandle version) override { return real_.Gathers(version); }

  Status LockGame(std::string_view dos_dir, std::string_view name) override;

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
  // refuses it (no rename, no space), kSystem as lost data.
  FileProblem step_failure = FileProblem::kSystem;
  int lock_busy_tries = 0;           // so many tries find the game's lock held elsewhere
  uint64_t size_limit = UINT64_MAX;  // the file-size limit, in bytes
  std::vector<Operation> log;        // every operation, in order
  bool rewriting_in_place = false;   // between BeginRewriteInPlace and its end

  int operations() const { return static_cast<int>(log.size()); }

 private:
  // Whether the next operation fails: the failure of one that does, with
  // the system's error kInjectedSystemError at `path`; else none.
  Status Fails(FileOp op, const std::string& file, const std::string& path);
  Status Fails(FileOp op, const std::string& file) { return Fails(op, file, file); }
  // The same for a step on the open file `handle`.
  Status Fails(FileOp op, FileHandle handle);
  // A failed step of a replacement, as `step_failure` says.
  Status StepFailure(Status failure) const;
  Result<FileHandle> Named(Result<FileHandle> opened, std::string name);

  NativeFileSystem real_;
  NativeRewriteGuard real_guard_;
  std::vector<std::string> names_;  // by handle
  int rewrite_depth_ = 0;           // holds of the rewrite's guard, which may nest
};

struct FakePlatform {
  FakeConsole console;
  FakeKeyboard keyboard;
  FakeSpeaker speaker;
  FakeClock clock;
  FaultyFileSystem files;

  Platform Services() { return PlatformOf(console, keyboard, speaker, clock, files, files); }
};
