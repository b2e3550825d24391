// Replacing a file safely: a temporary file beside it takes the new contents
// and everything else the old file is, reaches the disk and is renamed over
// it. While a run holds it, it is locked (flock), so that another run can
// tell it from the remains of a run that was killed. A signal that ends the
// run removes it.
//
// Its name is the first of a few, ".NAME.skyhaul-1" to ".NAME.skyhaul-8",
// that no running process holds. The remains of a killed run therefore lie
// under one of those names, where the next run finds them without listing
// the directory, however many files it holds.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "file_attributes.h"
#include "native_platform.h"
#include "replace_failure.h"
#include "signals.h"

namespace {

constexpr std::string_view kTemporaryMark = ".skyhaul-";
constexpr int kTemporaryNames = 8;  // as many runs at once on one file, without the game's lock

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the temporary file number `number` (1 to kTemporaryNames)
// beside `target`.
std::string TemporaryPath(const std::string& target, int number) {
  return DirectoryOf(target) + "/." + BaseNameOf(target) + std::string(kTemporaryMark) +
         std::to_string(number);
}

// The file a path leads to, through any symbolic links; empty if none.
std::string TargetOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string target(resolved);
  std::free(resolved);
  return target;
}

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
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
// taken by something else, or the file cannot be made.
int TakeTemporaryFile(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      RemoveIfStale(path);
      continue;
    }
    // Another run may have found the new file unlocked for a moment and
    // removed it; then the name is free again. A file system without these
    // locks has nothing to tell the runs apart by, as today.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if ((locked || errno != EWOULDBLOCK) && StillNamed(fd, path)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileHandle PosixFileSystem::CreateTemporaryBeside(const std::string& target) {
  for (int number = 1; number <= kTemporaryNames; ++number) {
    std::string temp = TemporaryPath(target, number);
    // A signal between making the file and noting it would leave it behind.
    HoldEndingSignals();
    int fd = TakeTemporaryFile(temp);
    const int error = errno;
    if (fd >= 0) NoteTemporaryFile(temp);
    ReleaseEndingSignals();
    if (fd >= 0) return Register(fd, std::move(temp), target);
    if (error != EEXIST) break;
  }
  return kNoFile;
}

FileHandle PosixFileSystem::CreateReplacement(FileHandle original) {
  OpenFile* open = Find(original);
  if (open == nullptr || open->fd < 0) return kNoFile;
  struct stat info {};
  // A file with several names is changed for all of them only in place.
  if (::fstat(open->fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    return kNoFile;
  }
  // The replacement goes beside the file itself, not beside a link to it.
  std::string target = TargetOf(open->path);
  if (target.empty()) return kNoFile;
  return CreateTemporaryBeside(target);
}

ReplaceStatus PosixFileSystem::WriteReplacement(FileHandle replacement,
                                                std::span<const uint8_t> data) {
  OpenFile* open = Find(replacement);
  if (open == nullptr || open->fd < 0) return ReplaceStatus::kFailed;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(open->fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReplaceStatusOf(errno);
    if (n == 0) return ReplaceStatus::kFailed;
    done += static_cast<size_t>(n);
  }
  return ReplaceStatus::kDone;
}

ReplaceStatus PosixFileSystem::FinishReplacement(FileHandle original, FileHandle replacement) {
  OpenFile* from = Find(original);
  OpenFile* to = Find(replacement);
  if (from == nullptr || from->fd < 0 || to == nullptr || to->fd < 0) return ReplaceStatus::kFailed;
  ReplaceStatus copied = CopyFileAttributes(from->fd, to->fd);
  if (copied != ReplaceStatus::kDone) return copied;
  // Space the file system only takes when the data reaches the disk may be
  // missing now.
  if (::fsync(to->fd) != 0) return ReplaceStatusOf(errno);
  return ReplaceStatus::kDone;
}

ReplaceStatus PosixFileSystem::CommitReplacement(FileHandle original, FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open == nullptr || open->replaces.empty()) return ReplaceStatus::kFailed;
  // Once renamed, the temporary name is free for another run's file, which
  // a signal must not remove in its stead.
  HoldEndingSignals();
  if (::rename(open->path.c_str(), open->replaces.c_str()) != 0) {
    const int error = errno;
    ReleaseEndingSignals();
    return ReplaceStatusOf(error);
  }
  ForgetTemporaryFile(open->path);
  ReleaseEndingSignals();
  open->path.clear();
  SyncDirectory(DirectoryOf(open->replaces));
  bool closed = open->fd < 0 || Close(replacement);
  OpenFile* old = Find(original);
  if (old != nullptr && old->fd >= 0 && !Close(original)) closed = false;
  return closed ? ReplaceStatus::kDone : ReplaceStatus::kFailed;
}

void PosixFileSystem::DiscardReplacement(FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open == nullptr) return;
  if (!open->path.empty()) {
    HoldEndingSignals();  // as in CommitReplacement: the freed name is not this run's
    // In a sticky directory a file already given to another owner goes
    // only once it is this process's again.
    if (::unlink(open->path.c_str()) != 0 && (errno == EPERM || errno == EACCES) && open->fd >= 0 &&
        ::fchown(open->fd, ::geteuid(), ::getegid()) == 0) {
      ::unlink(open->path.c_str());
    }
    ForgetTemporaryFile(open->path);
    ReleaseEndingSignals();
    open->path.clear();
  }
  if (open->fd >= 0) Close(replacement);
}

FileHandle PosixFileSystem::CreateNewVersion(std::string_view host_path) {
  const std::string path(host_path);
  // The rename takes the place of whatever has that name: only a regular
  // file, or a symbolic link (the link alone goes), is replaced; a device, a
  // FIFO, a socket or a directory stays.
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) == 0) {
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) return kNoFile;
  } else if (errno != ENOENT) {
    return kNoFile;
  }
  FileHandle file = CreateTemporaryBeside(path);
  if (file == kNoFile) return kNoFile;
  // A new file's permissions, as creating it by name would have given it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(Find(file)->fd, 0666 & ~mask) != 0) {
    DiscardReplacement(file);
    return kNoFile;
  }
  return file;
}

void PosixFileSystem::RemoveStaleReplacements(FileHandle original) {
  // Only the holder of the game's lock knows that no other run of this game
  // is saving; the file lock of each temporary file guards the rest.
  OpenFile* open = Find(original);
  if (!game_locked_ || open == nullptr) return;
  std::string target = TargetOf(open->path);
  if (target.empty()) return;
  for (int number = 1; number <= kTemporaryNames; ++number) {
    RemoveIfStale(TemporaryPath(target, number));
  }
}
