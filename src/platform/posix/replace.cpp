// Replacing a file safely: a temporary file beside it, named
// ".NAME.skyhaul-XXXXXX", takes the new contents and everything else the old
// file is, reaches the disk and is renamed over it. While a run holds it, it
// is locked (flock), so that another run can tell it from the remains of a
// run that was killed. A signal that ends the run removes it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "file_attributes.h"
#include "native_platform.h"
#include "replace_failure.h"
#include "signals.h"

namespace {

constexpr std::string_view kTemporaryMark = ".skyhaul-";
constexpr size_t kTemporaryUniqueLength = 6;  // the XXXXXX of mkostemp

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

// The first part of the names of the temporary files beside `target`.
std::string TemporaryPrefix(const std::string& target) {
  return "." + BaseNameOf(target) + std::string(kTemporaryMark);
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

// Removes the entry `name` of `dir` if it is a temporary file that no
// running process holds.
void RemoveIfStale(int dir, const char* name) {
  struct stat entry {};
  if (::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)) return;
  int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlinkat(dir, name, 0);
  }
  ::close(fd);
}

}  // namespace

FileHandle PosixFileSystem::CreateTemporaryBeside(const std::string& target) {
  std::string temp = DirectoryOf(target) + "/" + TemporaryPrefix(target) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return kNoFile;
  NoteTemporaryFile(temp);
  // Held for as long as this process lives; a new file's lock is free.
  ::flock(fd, LOCK_EX | LOCK_NB);
  return Register(fd, std::move(temp), target);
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
  if (::rename(open->path.c_str(), open->replaces.c_str()) != 0) return ReplaceStatusOf(errno);
  ForgetTemporaryFile(open->path);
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
    // In a sticky directory a file already given to another owner goes
    // only once it is this process's again.
    if (::unlink(open->path.c_str()) != 0 && (errno == EPERM || errno == EACCES) && open->fd >= 0 &&
        ::fchown(open->fd, ::geteuid(), ::getegid()) == 0) {
      ::unlink(open->path.c_str());
    }
    ForgetTemporaryFile(open->path);
    open->path.clear();
  }
  if (open->fd >= 0) Close(replacement);
}

FileHandle PosixFileSystem::CreateNewVersion(std::string_view host_path) {
  FileHandle file = CreateTemporaryBeside(std::string(host_path));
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
  const std::string prefix = TemporaryPrefix(target);
  int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  int listed = ::dup(dir);
  DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
  if (entries == nullptr) {
    if (listed >= 0) ::close(listed);
    ::close(dir);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    std::string_view name(entry->d_name);
    if (name.size() == prefix.size() + kTemporaryUniqueLength && name.starts_with(prefix)) {
      RemoveIfStale(dir, entry->d_name);
    }
  }
  ::closedir(entries);
  ::close(dir);
}
