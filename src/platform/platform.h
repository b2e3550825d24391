// The services the program takes from the machine it runs on: console,
// keyboard, tone and delay, clock, files, the game's lock and the guard of a
// rewrite in place. Each is a narrow interface, by job, so that run control
// and file handling can be tested with fakes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/status.h"

// Text console: lines written at the cursor. The console models an
// 80-column screen whose cursor wraps after the last column. Where the
// screen is no terminal, text may be gathered and shown in large writes; it
// is all shown by Flush, and when the process ends.
class Console {
 public:
  virtual ~Console() = default;
  // Writes text without a line end.
  virtual void Write(std::string_view text) = 0;
  // Writes text followed by a line end.
  virtual void WriteLine(std::string_view text) = 0;
  // Moves the cursor to column 1 of a fresh line at the bottom of the output.
  virtual void StartFreshLine() = 0;
  // Shows all text written so far.
  virtual void Flush() = 0;
  // A line for people, apart from the screen: standard error, after all the
  // text written to the screen so far has been shown.
  virtual void WriteDiagnostic(std::string_view line) = 0;
  // From here on the text goes to standard error, standard output being
  // taken by the report.
  virtual void UseStandardError() = 0;
};

// One key as the keyboard delivers it: an ordinary character, or an extended
// key (cursor and function keys), which carries its scan code.
struct KeyPress {
  bool extended = false;
  uint8_t code = 0;
};

enum class KeyState {
  kWaiting,  // a key can be read at once
  kNone,     // no key yet, one may still come
  kClosed,   // no key can ever come (end of input)
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Prepares the keyboard for a key wait, and restores it afterwards.
  virtual void BeginKeyWait() = 0;
  virtual void EndKeyWait() = 0;
  // Asks without waiting whether a key is there.
  virtual KeyState Poll() = 0;
  // Takes exactly one key; only called after Poll said kWaiting.
  virtual KeyPress ReadKey() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds a tone of the given frequency for the given time.
  virtual void Tone(int frequency_hz, int milliseconds) = 0;
  virtual void Delay(int milliseconds) = 0;
};

struct LocalDateTime {
  int year = 0;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // local time less UTC: +60 in Paris in winter
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
};

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// What an existing file is opened for. A file only read is never opened for
// writing, so that programs that watch files for writes see none.
enum class OpenMode : uint8_t {
  kRead,
  kReadWrite,
};

// Where a host finds the program's manual on this system.
std::string_view DocumentationPlace();

// The help's example of a host's command line, in this system's own paths:
// lines parted by '\n'.
std::string_view HostCommandExample();

// Files are named by a directory in DOS form as the user typed it
// ("c:\games\", empty for the current directory) and a bare file name, which
// each system maps onto its own file system, or by a path as this system
// names it (a host path). A file opened or made is a FileHandle, which every
// interface below takes; one file system gives them all. Each call returns
// its Status, with the absolute path it failed at (or "standard output");
// none aborts.

// Directories and entries looked up by name, changing nothing.
class FileNames {
 public:
  virtual ~FileNames() = default;
  // Whether `dos_dir` names an existing directory, looked up as a file's
  // directory is.
  virtual bool DirectoryExists(std::string_view dos_dir) = 0;
  // The absolute path of the directory `dos_dir` names, looked up as a
  // file's directory is; empty where there is none.
  virtual std::string DirectoryPath(std::string_view dos_dir) = 0;
  // Whether the directory `parent_dos` is the one that holds the directory
  // `child_dos`, both looked up as a file's directory is.
  virtual bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) = 0;
  // Whether anything, even a dangling link, has the name `host_path`.
  virtual bool EntryExists(std::string_view host_path) = 0;
  // `host_path` made absolute, as the reasons of failures name paths.
  virtual std::string AbsolutePath(std::string_view host_path) = 0;
};

// The steps on a file once it is open.
class OpenFiles {
 public:
  virtual ~OpenFiles() = default;
  // The absolute path of a file opened or created here, also once it is
  // closed; empty for an unknown handle.
  virtual std::string FullPath(FileHandle file) = 0;
  virtual Status Seek(FileHandle file, uint64_t offset) = 0;
  // Reads until `buffer` is full or the file ends; the count read.
  virtual Result<size_t> Read(FileHandle file, std::span<uint8_t> buffer) = 0;
  // Writes all of `data`.
  virtual Status Write(FileHandle file, std::span<const uint8_t> data) = 0;
  // Writes all of `data` over what was written at `offset`, within what was
  // written so far (in a new version for a stream, over what it gathered);
  // what is written after it still goes at the end.
  virtual Status WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) = 0;
  // Flushes the file's contents to the disk.
  virtual Status Sync(FileHandle file) = 0;
  // Starts writing the file's contents to the disk without waiting for
  // them, where the system can, so that a later Sync waits less and two
  // files' writes go to the disk together; nothing where it cannot.
  virtual void StartWriteBack(FileHandle file) = 0;
  // Gives the handle up, also where the close fails.
  virtual Status Close(FileHandle file) = 0;
};

// A game's own files, found and replaced safely. A step of a replacement
// that the place refuses, though the file may still be written where it
// is, fails with kRefused: the rename is refused (across devices, onto a
// mounted file, in a sticky directory), there is no space or quota for a
// second copy, the copy is beyond the file-size limit, or an owner or
// attribute of the file cannot be given to the copy.
class GameFiles {
 public:
  virtual ~GameFiles() = default;
  // Opens the existing file `name` in `dos_dir` for reading only or for
  // reading and writing, neither creating nor truncating it. Either way a
  // file this process may not write counts as absent: it fails where it
  // could not be opened for writing, or it is read-only (no one may write
  // it), or no regular file. Only kReadWrite opens it for writing.
  virtual Result<FileHandle> OpenExisting(std::string_view dos_dir, std::string_view name,
                                          OpenMode mode) = 0;
  // Removes the replacements that runs ended before they could finish left
  // beside `original`. Only a process that holds its game's lock does so;
  // the replacement of a run still at work is never taken.
  virtual void RemoveStaleReplacements(FileHandle original) = 0;
  // An empty file beside `original` (beside the target of a symbolic link),
  // or kNoFile where that cannot be done or the file has more than one name
  // (then it must be written in place).
  virtual FileHandle CreateReplacement(FileHandle original) = 0;
  // Appends all of `data` to the replacement.
  virtual Status WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) = 0;
  // Gives the replacement the mode, owner, group, access lists and extended
  // attributes of `original`, and flushes it to the disk.
  virtual Status FinishReplacement(FileHandle original, FileHandle replacement) = 0;
  // Puts the replacement in the place of `original` in one step, flushes
  // the directory and closes both; where that is refused or fails,
  // `original` stays open.
  virtual Status CommitReplacement(FileHandle original, FileHandle replacement) = 0;
  // Closes the replacement if it is open and removes it.
  virtual void DiscardReplacement(FileHandle replacement) = 0;
};

// The text files of a run: the log it makes, a report it reads.
class TextFiles {
 public:
  virtual ~TextFiles() = default;
  // Whether CreateText with these names would succeed, found without
  // creating, opening or changing anything, so that a run that writes
  // nothing fails where one that writes would.
  virtual Status CanCreateText(std::string_view dos_dir, std::string_view name) = 0;
  // Creates the text file `name` in `dos_dir` afresh, in the place of the
  // entry there whose name equals `name` but for case: a regular file of
  // that one name is emptied; anything else there (a link, a FIFO, a device)
  // is removed, never opened, and a new file made.
  virtual Result<FileHandle> CreateText(std::string_view dos_dir, std::string_view name) = 0;
  // Opens the existing regular file at `host_path` for reading only.
  virtual Result<FileHandle> OpenToRead(std::string_view host_path) = 0;
};

// New versions of a file of any name (a report, a page), made beside it and
// put in its place whole. A new version for a stream (a FIFO, a terminal, a
// descriptor of the process, standard output) is opened at once; Write
// gathers and the commit writes it all at once, but for the null device,
// which keeps nothing and is written through as a file is.
class NewVersions {
 public:
  virtual ~NewVersions() = default;
  // An empty file beside `host_path`, with the permissions of a new file,
  // that is to take that path's place.
  virtual Result<FileHandle> CreateNewVersion(std::string_view host_path) = 0;
  // A new version for standard output; it fails where the process was
  // started without it.
  virtual Result<FileHandle> CreateStandardOutputVersion() = 0;
  // Whether the new version is a stream's, which gathers what is written
  // until the commit: a text made whole for it is best handed over at once
  // by WriteWhole, so that it is held only once.
  virtual bool Gathers(FileHandle version) = 0;
  // Writes `text` at the end of the new version as Write does; a stream's
  // that has gathered nothing yet keeps `text` itself, never copied.
  virtual Status WriteWhole(FileHandle version, std::string text) = 0;
  // Puts the new version in its place in one step, flushes the directory
  // and closes it; where the place takes no rename, it goes into the file
  // there.
  virtual Status CommitNewVersion(FileHandle version) = 0;
  // Puts the new version in place as CommitNewVersion does, under
  // `host_path` (in the directory the new version was made in), but never in
  // the place of anything: kTaken where something has that name.
  virtual Status CommitAsNewFile(FileHandle version, std::string_view host_path) = 0;
  // Closes the new version if it is open and removes it.
  virtual void DiscardNewVersion(FileHandle version) = 0;
};

// How long a stream (a standard stream, a report's) may take nothing before
// it is given up: a reader that is alive but reads nothing holds up no run.
inline constexpr int kStreamPatienceSeconds = 5;

// How long a file that another program holds open (a scanner, a backup, a
// host tool still writing) is waited for before the run gives up on it.
inline constexpr int kInUseWaitSeconds = 5;

// The lock of a game, so that one run at a time works on it.
class GameLock {
 public:
  virtual ~GameLock() = default;
  // Tries, without waiting, to take the exclusive lock of a game, whose
  // match directory is `dos_dir`; once taken it is held until the process
  // ends. It leaves nothing behind in the directory. Where it is not taken:
  // kHeld while another run holds it; kUnavailable where none can be had
  // there (no such directory, no locks on its file system); kInUse where its
  // place is held by another program, still after a wait, which ends the
  // run; each with the system's error and the path of the lock. `name` is
  // the lock's own file in the directory, where the system's lock is a file
  // (Windows); elsewhere the lock is the directory itself.
  virtual Status LockGame(std::string_view dos_dir, std::string_view name) = 0;
};

// The process's side of rewriting a file where it stands: no step on a file,
// but the limit the process runs under and what may end it meanwhile.
class RewriteGuard {
 public:
  virtual ~RewriteGuard() = default;
  // Whether this process may write a file up to `size` bytes long.
  virtual bool SizeLimitAllows(uint64_t size) = 0;
  // Between these two a file is rewritten where it stands: whatever would
  // end the process meanwhile (an interrupt, a terminating signal, the
  // console closing) waits until the rewrite is over, so that no file is
  // left half old and half new. A save holds it too from the rename of the
  // report that takes it back to its end. Pairs may nest.
  virtual void BeginRewriteInPlace() = 0;
  virtual void EndRewriteInPlace() = 0;
};

struct Platform {
  Console* console = nullptr;
  Keyboard* keyboard = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
  FileNames* names = nullptr;
  OpenFiles* files = nullptr;
  GameFiles* game_files = nullptr;
  TextFiles* text_files = nullptr;
  NewVersions* versions = nullptr;
  GameLock* lock = nullptr;
  RewriteGuard* guard = nullptr;
};

// The services of a platform whose files and lock are one object, `files`:
// a handle it gives is a file for each of its interfaces.
template <typename FileSystem>
Platform PlatformOf(Console& console, Keyboard& keyboard, Speaker& speaker, Clock& clock,
                    FileSystem& files, RewriteGuard& guard) {
  return {.console = &console,
          .keyboard = &keyboard,
          .speaker = &speaker,
          .clock = &clock,
          .names = &files,
          .files = &files,
          .game_files = &files,
          .text_files = &files,
          .versions = &files,
          .lock = &files,
          .guard = &guard};
}

// Ends the process; the shell sees the low 8 bits of `code`.
[[noreturn]] void EndProcess(int code);
