// Replacing a file safely: a temporary file beside it takes the new contents
// and everything else the old file is, reaches the disk and is renamed over
// it. While a run holds it, it is locked (flock), so that another run can
// tell it from the remains of a run that was killed. A signal that ends the
// run removes it.
//
// It stays open and locked until it is renamed or removed, and a name is
// removed only while it still is the file this run made.
//
// Its name is the first of the temporary names (temporary_names.h) that no
// running process holds.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "file_attributes.h"
#include "host_names.h"
#include "native_platform.h"
#include "platform/read_pieces.h"
#include "platform/temporary_names.h"
#include "replace_failure.h"
#include "signals.h"
#include "stream_place.h"

namespace {

// The path of the temporary file number `number` (1 to kTemporaryNames)
// named after `name`, beside `target`.
std::string TemporaryPath(const std::string& target, std::string_view name, int number) {
  return DirectoryOf(target) + "/" + TemporaryName(name, number);
}

// The file a path leads to, through any symbolic links; empty if none.
std::string TargetOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string target(resolved);
  std::free(resolved);
  return target;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the open file's path leads to, asked of the system once a file. Where
// the path's last name is the open file itself, no link, the path serves as
// it is: the replacement goes into the same directory either way, and the
// directories on the way need not be resolved. The file's fstat is kept in
// `open.seen` for the step that follows.
const std::string& TargetOfOpen(NativeFileState::OpenFile& open) {
  if (!open.target.empty()) return open.target;
  struct stat named {};
  if (!open.seen_now) open.seen_now = ::fstat(open.fd, &open.seen) == 0;
  if (open.seen_now && ::lstat(open.path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
      SameFile(named, open.seen)) {
    open.target = open.path;
  } else {
    open.target = TargetOf(open.path);
  }
  return open.target;
}

// Flushes the directory `dir`, so that a rename in it is on the disk. Each
// rename has its own: two renames in one directory reach the disk in their
// order only where the first is flushed before the second is made.
void SyncDirectory(const std::string& dir) {
  // A file system that cannot sync a directory has still made the rename.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Whether `path` still names the file open as `fd`.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

// Removes `path` if it is a regular file that no running process holds.
void RemoveIfStale(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // The lock first: a file renamed or removed by its run before the lock
  // came free is no longer the file of that name.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

// Makes the temporary file `path` and locks it; the remains of a killed run
// of that name go first. -1 where the name is a running process's, or is
// taken by something else, or the file cannot be made; else `made` is the
// new file.
int TakeTemporaryFile(const std::string& path, struct stat& made, mode_t mode) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      RemoveIfStale(path);
      continue;
    }
    // Another run may have found the new file unlocked for a moment and
    // removed it; then the name is free again. A file system without these
    // locks has nothing to tell the runs apart by, as today.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat named {};
    if ((locked || errno != EWOULDBLOCK) && ::fstat(fd, &made) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(made, named)) {
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Whether the rename may take the place of the entry at `path`: in a sticky
// directory only the entry's owner, the directory's owner and root may.
bool MayReplaceEntry(const std::string& path) {
  struct stat entry {};
  struct stat directory {};
  if (::lstat(path.c_str(), &entry) != 0) return errno == ENOENT;
  if (::stat(DirectoryOf(path).c_str(), &directory) != 0) return false;
  const uid_t user = ::geteuid();
  return (directory.st_mode & S_ISVTX) == 0 || user == 0 || entry.st_uid == user ||
         directory.st_uid == user;
}

// Renames `from` to `to` where nothing has the name `to`: 0, or the
// system's error (EEXIST where the name is taken). A file system that takes
// no such rename makes the new name a second link to the file, which keeps
// any file there just as well, and then drops the old name.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    // Where neither can be done, no rename there keeps what it meets.
    return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP ? EOPNOTSUPP : errno;
  }
  ::unlink(from.c_str());
  return 0;
}

// Copies the first `size` bytes of `from` over the start of `to`; false,
// with errno of the step that failed, where that fails.
bool CopyInto(int from, int to, off_t size) {
  constexpr size_t kChunkSize = size_t{64} * 1024;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
  off_t read_at = 0;
  off_t written_at = 0;
  // Each piece is filled, but for the last: `from` ends at `size`.
  const auto read = [from, size, &read_at](std::span<uint8_t> piece) -> Result<size_t> {
    size_t got = 0;
    while (got < piece.size() && read_at < size) {
      const ssize_t n = ::pread(from, piece.data() + got, piece.size() - got, read_at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {got, {FileProblem::kSystem, n < 0 ? errno : 0}};  // shorter than `size`
      got += static_cast<size_t>(n);
      read_at += n;
    }
    return {got, {}};
  };
  const auto write = [to, &written_at](std::span<const uint8_t> piece) -> Status {
    for (size_t put = 0; put < piece.size();) {
      const ssize_t n = ::pwrite(to, piece.data() + put, piece.size() - put, written_at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {FileProblem::kSystem, n < 0 ? errno : 0};
      put += static_cast<size_t>(n);
      written_at += n;
    }
    return {};
  };
  return ReadPieces(std::span<uint8_t>(buffer.get(), kChunkSize), read, write).ok();
}

}  // namespace

void NativeFileState::SyncDirectoryOf(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  // The game's directory is open already, for its lock: named alike, it is
  // the directory the rename was made in.
  std::string_view locked = game_lock_path_;
  while (locked.size() > 1 && locked.back() == '/') locked.remove_suffix(1);
  if (locked.empty()) locked = ".";
  if (game_locked_ && game_lock_ >= 0 && dir == locked) {
    ::fsync(game_lock_);
    return;
  }
  SyncDirectory(dir);
}

bool NativeFileState::StillMade(const OpenFile& file) {
  struct stat named {};
  return ::lstat(file.path.c_str(), &named) == 0 && named.st_dev == file.dev &&
         named.st_ino == file.ino;
}

Result<FileHandle> NativeFileState::CreateTemporaryBeside(const std::string& target,
                                                          std::string_view name, mode_t mode) {
  for (int number = 1; number <= kTemporaryNames; ++number) {
    std::string temp = TemporaryPath(target, name, number);
    // A signal between making the file and noting it would leave it behind.
    HoldEndingSignals();
    struct stat made {};
    int fd = TakeTemporaryFile(temp, made, mode);
    const int error = errno;
    if (fd >= 0) NoteTemporaryFile(temp, made.st_dev, made.st_ino);
    ReleaseEndingSignals();
    if (fd >= 0) {
      FileHandle file = Register(fd, std::move(temp), target);
      Find(file)->dev = made.st_dev;
      Find(file)->ino = made.st_ino;
      Find(file)->seen = made;
      Find(file)->seen_now = true;
      return {file, {}};
    }
    // Every name taken by a running process is the last one's failure too.
    if (error != EEXIST || number == kTemporaryNames)
      return Refuse(CreationProblem(error), error, temp);
  }
  return {kNoFile, {}};
}

FileHandle NativeFileSystem::CreateReplacement(FileHandle original) {
  OpenFile* open = Find(original);
  if (open == nullptr || open->fd < 0) return kNoFile;
  // The replacement goes beside the file itself, not beside a link to it.
  const std::string target = TargetOfOpen(*open);  // a copy: registering a file moves the list
  struct stat info = open->seen;
  // Looked at as the save opened it, just before.
  const bool seen = open->seen_now;
  // A file with several names is changed for all of them only in place.
  if ((!seen && ::fstat(open->fd, &info) != 0) || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    return kNoFile;
  }
  if (target.empty()) return kNoFile;
  return CreateTemporaryBeside(target, BaseNameOf(target)).value;
}

Status NativeFileState::WriteReplacementParts(FileHandle replacement,
                                              std::span<const uint8_t> first,
                                              std::span<const uint8_t> second) {
  OpenFile* open = Find(replacement);
  if (open == nullptr || open->fd < 0) return Failed(replacement, EBADF);
  while (!first.empty() || !second.empty()) {
    iovec parts[2] = {{const_cast<uint8_t*>(first.data()), first.size()},
                      {const_cast<uint8_t*>(second.data()), second.size()}};
    const bool both = !first.empty();
    ssize_t n = ::writev(open->fd, both ? parts : parts + 1, both ? 2 : 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      Status failure = Failed(replacement, error);
      failure.problem = ReplaceProblemOf(error);
      return failure;
    }
    if (n == 0) return Failed(replacement, ENOSPC);
    auto done = static_cast<size_t>(n);
    const size_t from_first = done < first.size() ? done : first.size();
    first = first.subspan(from_first);
    second = second.subspan(done - from_first);
  }
  return {};
}

Status NativeFileState::WriteHeld(FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open == nullptr) return {};
  if (!open->held_failure.ok() || open->held.empty()) return open->held_failure;
  const std::string held = std::move(open->held);
  open->held.clear();
  Status written = WriteReplacementParts(
      replacement, {}, {reinterpret_cast<const uint8_t*>(held.data()), held.size()});
  Find(replacement)->held_failure = written;
  return written;
}

void NativeFileSystem::StartWriteBack(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0 || open->stream) return;
  // What a replacement held back goes first; a failure of that is the
  // answer of the replacement's next step.
  if (!WriteHeld(file).ok()) return;
  open = Find(file);
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a start: a failure shows in the Sync that follows.
  ::sync_file_range(open->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Status NativeFileSystem::WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) {
  OpenFile* open = Find(replacement);
  if (open == nullptr || open->fd < 0) return Failed(replacement, EBADF);
  // A small piece, such as ship.hst's head, waits to go with the next one,
  // the records, in one write.
  constexpr size_t kHeldPiece = 512;
  if (!open->held_failure.ok()) return open->held_failure;
  if (open->held.empty() && !data.empty() && data.size() <= kHeldPiece) {
    open->held.assign(reinterpret_cast<const char*>(data.data()), data.size());
    return {};
  }
  const std::string held = std::move(open->held);
  open->held.clear();
  return WriteReplacementParts(replacement,
                               {reinterpret_cast<const uint8_t*>(held.data()), held.size()}, data);
}

Status NativeFileSystem::FinishReplacement(FileHandle original, FileHandle replacement) {
  if (Status written = WriteHeld(replacement); !written.ok()) return written;
  OpenFile* from = Find(original);
  OpenFile* to = Find(replacement);
  if (from == nullptr || from->fd < 0 || to == nullptr || to->fd < 0) {
    return Failed(replacement, EBADF);
  }
  // Both as they were looked at as the save opened and made them: the copy
  // is this run's own, and nothing but a save changes the original's owner
  // or mode meanwhile.
  const FileProblem copied = CopyFileAttributes(
      from->fd, to->fd, from->seen_now ? &from->seen : nullptr, to->seen_now ? &to->seen : nullptr);
  if (copied != FileProblem::kNone) {
    Status failure = Failed(replacement, errno);  // of the call that gave up
    failure.problem = copied;
    return failure;
  }
  // Space the file system only takes when the data reaches the disk may be
  // missing now.
  if (::fsync(to->fd) != 0) {
    const int error = errno;
    Status failure = Failed(replacement, error);
    failure.problem = ReplaceProblemOf(error);
    return failure;
  }
  return {};
}

Status NativeFileState::WriteStream(FileHandle version) {
  OpenFile* open = Find(version);
  // The null device's was written as it came.
  if (open->keeps_nothing) return CloseOpen(version);
  // Written whole at the moment a file would have been renamed into place.
  const bool written = open->fd >= 0 && WriteToStream(open->fd, open->gathered);
  Status failure;
  if (!written) {
    const int error = errno;  // of the write or wait that gave up
    failure = Failed(version, error);
    if (error == EPIPE) failure.problem = FileProblem::kNoReader;  // its reader has gone
    if (error == ETIMEDOUT) failure.problem = FileProblem::kStalled;
  }
  open->gathered = std::string();
  if (!written) {
    if (open->fd >= 0) CloseOpen(version);
    return failure;
  }
  return CloseOpen(version);
}

Status NativeFileSystem::CommitReplacement(FileHandle original, FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open == nullptr) return Failed(replacement, EBADF);
  if (open->stream) return WriteStream(replacement);
  if (Status written = WriteHeld(replacement); !written.ok()) return written;
  return RenameIntoPlace(original, replacement, true);
}

Status NativeFileSystem::CommitNewVersion(FileHandle version) {
  return CommitReplacement(kNoFile, version);
}

Status NativeFileSystem::CommitAsNewFile(FileHandle version, std::string_view host_path) {
  OpenFile* open = Find(version);
  if (open == nullptr) return Failed(version, EBADF);
  // A stream is no file that could be replaced.
  if (open->stream) return WriteStream(version);
  open->replaces = std::string(host_path);
  return RenameIntoPlace(kNoFile, version, false);
}

Status NativeFileState::RenameIntoPlace(FileHandle original, FileHandle replacement,
                                        bool replacing) {
  OpenFile* open = Find(replacement);
  if (open->replaces.empty() || open->path.empty() || open->fd < 0) {
    return Failed(replacement, EBADF);
  }
  // Once renamed, the temporary name is free for another run's file, which
  // a signal must not remove in its stead.
  HoldEndingSignals();
  const int error = !StillMade(*open) ? ENOENT
                    : replacing
                        ? (::rename(open->path.c_str(), open->replaces.c_str()) != 0 ? errno : 0)
                        : RenameWithoutReplacing(open->path, open->replaces);
  if (error != 0) {
    ReleaseEndingSignals();
    Status failure = Failed(replacement, error);
    if (!replacing) {
      failure.problem = error == EEXIST ? FileProblem::kTaken : ReplaceProblemOf(error);
      return failure;
    }
    // A new version whose place takes no rename (a file mounted there,
    // another user's in a sticky directory) goes into the file in place.
    if (original == kNoFile && (error == EBUSY || error == EXDEV || error == EPERM)) {
      return WriteNewVersionInPlace(replacement);
    }
    failure.problem = ReplaceProblemOf(error);
    return failure;
  }
  ForgetTemporaryFile(open->path);
  ReleaseEndingSignals();
  open->path.clear();
  SyncDirectoryOf(open->replaces);
  Status closed = CloseOpen(replacement);
  OpenFile* old = Find(original);
  if (old != nullptr && old->fd >= 0) {
    Status also = CloseOpen(original);
    if (closed.ok()) closed = std::move(also);
  }
  return closed;
}

// As ship.hst is rewritten in place: the file that is there, never what a
// link there leads to, gets the new version whole and is cut to its length,
// with nothing ending the process meanwhile.
Status NativeFileState::WriteNewVersionInPlace(FileHandle replacement) {
  OpenFile* open = Find(replacement);
  const std::string place = open->replaces;
  // The reason goes with the file it was to be written into.
  const auto fail = [&](int error) {
    DiscardOpen(replacement);
    return Status{FileProblem::kSystem, error, AbsoluteHostPath(place)};
  };
  struct stat made {};
  if (::fstat(open->fd, &made) != 0) return fail(errno);
  if (!rewrite_guard_.SizeLimitAllows(static_cast<uint64_t>(made.st_size))) return fail(EFBIG);
  int fd =
      ::open(open->replaces.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  struct stat there {};
  bool written = fd >= 0 && ::fstat(fd, &there) == 0 && S_ISREG(there.st_mode);
  if (fd >= 0 && !written) error = EINVAL;
  if (written) {
    rewrite_guard_.BeginRewriteInPlace();
    written = CopyInto(open->fd, fd, made.st_size) && ::ftruncate(fd, made.st_size) == 0 &&
              ::fsync(fd) == 0;
    if (!written) error = errno;
    rewrite_guard_.EndRewriteInPlace();
  }
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return fail(error);
  DiscardOpen(replacement);
  return {};
}

void NativeFileState::DiscardOpen(FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open == nullptr) return;
  open->gathered = std::string();
  open->held.clear();
  if (!open->path.empty() && !open->stream) {
    HoldEndingSignals();  // as in CommitReplacement: the freed name is not this run's
    // In a sticky directory a file already given to another owner goes
    // only once it is this process's again.
    if (StillMade(*open) && ::unlink(open->path.c_str()) != 0 &&
        (errno == EPERM || errno == EACCES) && open->fd >= 0 &&
        ::fchown(open->fd, ::geteuid(), ::getegid()) == 0 && StillMade(*open)) {
      ::unlink(open->path.c_str());
    }
    ForgetTemporaryFile(open->path);
    ReleaseEndingSignals();
    open->path.clear();
  }
  if (open->fd >= 0) CloseOpen(replacement);
}

void NativeFileSystem::DiscardReplacement(FileHandle replacement) { DiscardOpen(replacement); }

Result<FileHandle> NativeFileSystem::CreateNewVersion(std::string_view host_path) {
  const std::string path(host_path);
  // A stream is written through, and opened now, before the game's files
  // are touched, so that one that takes nothing fails the run early.
  const Place place = OpenPlace(path);
  if (place.kind == PlaceKind::kStream) {
    return {RegisterStream(place.fd, path, place.keeps_nothing), {}};
  }
  if (place.kind != PlaceKind::kFile) {
    switch (place.refusal) {
      case PlaceRefusal::kSystem: return Refuse(FileProblem::kSystem, place.error, path);
      case PlaceRefusal::kNoReader: return Refuse(FileProblem::kNoReader, place.error, path);
      case PlaceRefusal::kNotGiven: return Refuse(FileProblem::kNotGiven, 0, path);
      case PlaceRefusal::kNotStream: break;
    }
    return Refuse(FileProblem::kNotRegular, 0, path);
  }
  // The rename takes the place of the entry itself: a regular file, or a
  // symbolic link (the link alone goes). What would refuse it at the end
  // refuses it now.
  if (!MayReplaceEntry(path)) return Refuse(FileProblem::kDirectoryNotWritable, EPERM, path);
  // Made with a new file's permissions, as creating it by name would give
  // them (the umask, or the directory's default access list).
  return CreateTemporaryBeside(path, kNewVersionName, 0666);
}

Result<FileHandle> NativeFileSystem::CreateStandardOutputVersion() {
  const int fd = OpenStandardOutputStream();
  if (fd < 0) {
    const int error = errno;
    return {kNoFile,
            {error == EPIPE ? FileProblem::kNoReader : FileProblem::kSystem, error,
             std::string(kStandardOutputName)}};
  }
  return {RegisterStream(fd, "-"), {}};
}

void NativeFileSystem::RemoveStaleReplacements(FileHandle original) {
  // Only the holder of the game's lock knows that no other run of this game
  // is saving; the file lock of each temporary file guards the rest.
  OpenFile* open = Find(original);
  if (!game_locked_ || open == nullptr) return;
  const std::string target = TargetOfOpen(*open);  // a copy: registering a file moves the list
  if (target.empty()) return;
  // Where a replacement is made next, its exclusive creation finds the
  // remains under the first name, and removes them.
  const bool replaced_next =
      open->seen_now && S_ISREG(open->seen.st_mode) && open->seen.st_nlink == 1;
  for (int number = replaced_next ? 2 : 1; number <= kTemporaryNames; ++number) {
    RemoveIfStale(TemporaryPath(target, BaseNameOf(target), number));
  }
}
