// The services the program takes from the machine it runs on: console,
// keyboard, tone and delay, clock, files, the game's lock and the guard of a
// rewrite in place. Each is a narrow interface so that run control and file
// handling can be tested with fakes.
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

// How a step of replacing a file ended.
enum class ReplaceStatus : uint8_t {
  kDone,
  // The place takes no replacement, though the file may still be written
  // where it is: the rename is refused (across devices, onto a mounted file,
  // in a sticky directory), there is no space or quota for a second copy, the
  // copy is beyond the file-size limit, or an owner or attribute of the file
  // cannot be given to the copy.
  kRefused,
  kFailed,  // the data could not be written
  // Something already has the name the file was to be put under, and it
  // stays; the file still waits where it was made.
  kTaken,
};

// What an existing file is opened for. A file only read is never opened for
// writing, so that programs that watch files for writes see none.
enum class OpenMode : uint8_t {
  kRead,
  kReadWrite,
};

enum class LockStatus : uint8_t {
  kLocked,       // this process holds it
  kBusy,         // another process holds it
  kUnavailable,  // none can be had there: no such directory, or no locks on its file system
  kRefused,      // its place is held by another program, still after a wait: the run ends
};

// Where a host finds the program's manual on this system.
std::string_view DocumentationPlace();

// The help's example of a host's command line, in this system's own paths:
// lines parted by '\n'.
std::string_view HostCommandExample();

// Files, named by a directory in DOS form as the user typed it ("c:\games\",
// empty for the current directory) and a bare file name: each implementation
// maps such a name onto its own file system. Every operation reports whether
// it succeeded; none of them aborts. Where one fails, FailureOf tells why.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Why the last operation on `file` that failed did so, as the system said
  // at the step that failed; for kNoFile, why the last open, creation or
  // check that failed without a file to show for it did so. Asked right
  // after the failure, before the next operation on the same file.
  virtual FileError FailureOf(FileHandle file) = 0;
  // Whether `dos_dir` names an existing directory, looked up as a file's
  // directory is.
  virtual bool DirectoryExists(std::string_view dos_dir) = 0;
  // The absolute path of the directory `dos_dir` names, looked up as a
  // file's directory is; empty where there is none.
  virtual std::string DirectoryPath(std::string_view dos_dir) = 0;
  // Whether the directory `parent_dos` is the one that holds the directory
  // `child_dos`, both looked up as a file's directory is.
  virtual bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) = 0;
  // Whether anything, even a dangling link, has the name `host_path` (a path
  // as this system names it).
  virtual bool EntryExists(std::string_view host_path) = 0;
  // Opens the existing file `name` in `dos_dir` for reading only or for
  // reading and writing, neither creating nor truncating it. Either way a
  // file this process may not write counts as absent: kNoFile when it could
  // not be opened for writing, or it is read-only (no one may write it), or
  // no regular file. Only kReadWrite opens it for writing.
  virtual FileHandle OpenExisting(std::string_view dos_dir, std::string_view name,
                                  OpenMode mode) = 0;
  // Creates the text file `name` in `dos_dir` afresh, in the place of the
  // entry there whose name equals `name` but for case: a regular file of
  // that one name is emptied; anything else there (a link, a FIFO, a device)
  // is removed, never opened, and a new file made. kNoFile where that fails.
  virtual FileHandle CreateText(std::string_view dos_dir, std::string_view name) = 0;
  // Opens the existing regular file at `host_path` (a path as this system
  // names it) for reading only; kNoFile where that cannot be done.
  virtual FileHandle OpenToRead(std::string_view host_path) = 0;
  // The absolute path of a file opened or created here, also once it is
  // closed; empty for an unknown handle.
  virtual std::string FullPath(FileHandle file) = 0;
  // `host_path` (a path as this system names it) made absolute, as the
  // reasons of failures name paths.
  virtual std::string AbsolutePath(std::string_view host_path) = 0;
  // Whether CreateText with these names would succeed, found without
  // creating, opening or changing anything, so that a run that writes
  // nothing fails where one that writes would.
  virtual bool CanCreateText(std::string_view dos_dir, std::string_view name) = 0;
  virtual bool Seek(FileHandle file, uint64_t offset) = 0;
  // Reads until `buffer` is full or the file ends; the count read, or -1.
  virtual int64_t Read(FileHandle file, std::span<uint8_t> buffer) = 0;
  // Writes all of `data`; the count written, or -1.
  virtual int64_t Write(FileHandle file, std::span<const uint8_t> data) = 0;
  // Writes all of `data` over what was written at `offset`, within what was
  // written so far (in a new version for a stream, over what it gathered);
  // what is written after it still goes at the end. False where that fails.
  virtual bool WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) = 0;
  // Flushes the file's contents to the disk.
  virtual bool Sync(FileHandle file) = 0;
  // Starts writing the file's contents to the disk without waiting for
  // them, where the system can, so that a later Sync waits less and two
  // files' writes go to the disk together; nothing where it cannot.
  virtual void StartWriteBack(FileHandle file) = 0;
  virtual bool Close(FileHandle file) = 0;

  // Safe replacement of an open file. CreateReplacement makes an empty file
  // beside `original` (beside the target of a symbolic link), or gives
  // kNoFile where that cannot be done or the file has more than one name
  // (then it must be written in place).
  virtual FileHandle CreateReplacement(FileHandle original) = 0;
  // Appends all of `data` to the replacement.
  virtual ReplaceStatus WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) = 0;
  // Gives the replacement the mode, owner, group, access lists and extended
  // attributes of `original`, and flushes it to the disk.
  virtual ReplaceStatus FinishReplacement(FileHandle original, FileHandle replacement) = 0;
  // Puts the replacement in the place of `original` in one step and closes
  // both; where that is refused or fails, `original` stays open. kNoFile as
  // `original` for a new version.
  virtual ReplaceStatus CommitReplacement(FileHandle original, FileHandle replacement) = 0;
  // Closes the replacement if it is open and removes it.
  virtual void DiscardReplacement(FileHandle replacement) = 0;
  // An empty file beside `host_path` (a path as this system names it, not in
  // DOS form), with the permissions of a new file, that is to take that
  // path's place: CommitReplacement puts it there (into the file there, where
  // the place takes no rename), DiscardReplacement drops it. Where the path
  // leads to a stream (a FIFO, a terminal, a descriptor of the process), that
  // is opened now, Write gathers and CommitReplacement writes it all at once.
  virtual FileHandle CreateNewVersion(std::string_view host_path) = 0;
  // Puts the new version `replacement` in place as CommitReplacement does,
  // under `host_path` (a path as this system names it, in the directory the
  // new version was made in), but never in the place of anything: kTaken
  // where something has that name. One that is a stream is written as
  // CommitReplacement writes it.
  virtual ReplaceStatus CommitAsNewFile(FileHandle replacement, std::string_view host_path) = 0;
  // A new version for standard output, which CommitReplacement writes whole;
  // kNoFile where the process was started without it.
  virtual FileHandle CreateStandardOutputVersion() = 0;
  // Removes the replacements that runs ended before they could finish left
  // beside `original`. Only a process that holds its game's lock does so;
  // the replacement of a run still at work is never taken.
  virtual void RemoveStaleReplacements(FileHandle original) = 0;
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
  // ends. It leaves nothing behind in the directory.
  virtual LockStatus LockGame(std::string_view dos_dir) = 0;
  // Why the last LockGame that found the lock busy or refused did so: kHeld
  // (another run) or kInUse (another program), with the system's error and
  // the path of the lock.
  virtual FileError FailureOfLock() = 0;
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
  FileSystem* files = nullptr;
  GameLock* lock = nullptr;
  RewriteGuard* guard = nullptr;
};

// Ends the process; the shell sees the low 8 bits of `code`.
[[noreturn]] void EndProcess(int code);
