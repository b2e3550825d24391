#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dos_path.h"
#include "native_platform.h"
#include "signals.h"
#include "write_access.h"

namespace {

// Opens a game file, if it is one: a regular file that someone may write,
// and that this process may write. A file with no write permission bit is
// read-only for every user, root too, as the DOS attribute was. Whether this
// process may write it is asked of the system rather than tried, so that a
// file opened for reading is never opened for writing. Nothing that is not
// a regular file makes the open wait.
int OpenGameFile(const std::string& path, OpenMode mode) {
  const int access = mode == OpenMode::kReadWrite ? O_RDWR : O_RDONLY;
  int fd = ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  int flags = 0;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
      !MayWrite(path) || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Empties the log file at `path` when it is a regular file with that one
// name; -1 otherwise, with errno ELOOP when the entry is of another kind.
// The open neither follows a link nor waits for a FIFO's reader.
int ReuseLogFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  int flags = 0;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  if (::ftruncate(fd, 0) != 0 || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The log at `path`, always a fresh regular file of its own: an entry of
// that name that is anything else (a link of either kind, a FIFO, a socket,
// a device) is removed, never opened, and a new file made in its place. An
// earlier log this user may write is removed and made anew with its
// permissions, since ext4 flushes an emptied file that is written again
// when it is closed; where it cannot be removed (a directory the run may
// not change) it is emptied instead. -1 where none of that can be done.
int OpenFreshLog(const std::string& path) {
  // Each pass settles one state of the entry; another process may change
  // it between the passes.
  bool made_anew = false;
  mode_t permissions = 0666;
  for (int pass = 0; pass < 4; ++pass) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
      if (errno != ENOENT) return -1;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      // The earlier log's permissions, which the umask may have narrowed;
      // the log works without them.
      if (fd >= 0 && made_anew) ::fchmod(fd, permissions);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    }
    if (S_ISREG(entry.st_mode) && entry.st_nlink == 1) {
      // A log this user may not write stays as it is.
      if (!MayWrite(path)) {
        errno = EACCES;
        return -1;
      }
      if (::unlink(path.c_str()) == 0) {
        made_anew = true;
        permissions = entry.st_mode & 0777;
        continue;
      }
      int fd = ReuseLogFile(path);
      if (fd >= 0) return fd;
      // Only an entry that turned out to be of another kind is removed.
      if (errno != ELOOP && errno != ENXIO && errno != ENOENT) return -1;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

// Whether OpenFreshLog(path), in the host directory `dir`, would succeed:
// its decisions, each asked of the system instead of carried out.
bool CouldOpenFreshLog(const std::string& dir, const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return errno == ENOENT && MayAddEntry(dir);
  if (S_ISREG(entry.st_mode) && entry.st_nlink == 1) return MayWrite(path);
  // No directory is ever removed for the log.
  return !S_ISDIR(entry.st_mode) && MayRemoveEntry(dir, path, entry);
}

}  // namespace

FileHandle PosixFileSystem::Register(int fd, std::string path, std::string replaces) {
  OpenFile file;
  file.fd = fd;
  file.path = std::move(path);
  file.replaces = std::move(replaces);
  files_.push_back(std::move(file));
  return static_cast<FileHandle>(files_.size() - 1);
}

FileHandle PosixFileSystem::RegisterStream(int fd, std::string path) {
  FileHandle file = Register(fd, std::move(path));
  Find(file)->stream = true;
  return file;
}

PosixFileSystem::OpenFile* PosixFileSystem::Find(FileHandle file) {
  if (file < 0 || static_cast<size_t>(file) >= files_.size()) return nullptr;
  return &files_[static_cast<size_t>(file)];
}

FileHandle PosixFileSystem::OpenExisting(std::string_view dos_dir, std::string_view name,
                                         OpenMode mode) {
  // The path as typed first: where it exists, no directory is listed.
  std::string typed = TypedHostDirectory(dos_dir) + std::string(name);
  int fd = OpenGameFile(typed, mode);
  if (fd >= 0) return Register(fd, std::move(typed));
  // Missing as typed, or a file where the path wants a directory ("x:b" a
  // file, which makes "x:" a drive).
  if (errno != ENOENT && errno != ENOTDIR) return kNoFile;
  std::string path = FindEntry(MapDosDirectory(dos_dir, directories_), name, directories_);
  if (path == typed) return kNoFile;
  fd = OpenGameFile(path, mode);
  if (fd < 0) return kNoFile;
  return Register(fd, std::move(path));
}

std::string PosixFileSystem::TextPlace(std::string_view dos_dir, std::string_view name,
                                       std::string& dir) {
  dir = MapDosDirectory(dos_dir, directories_);
  // An entry of that name in any case, a dangling link too, is the log's place.
  std::string path = dir + std::string(name);
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) path = FindEntry(dir, name, directories_);
  return path;
}

FileHandle PosixFileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  std::string dir;
  std::string path = TextPlace(dos_dir, name, dir);
  int fd = OpenFreshLog(path);
  if (fd < 0) return kNoFile;
  directories_.Added(dir, path.substr(dir.size()));
  return Register(fd, std::move(path));
}

FileHandle PosixFileSystem::OpenToRead(std::string_view host_path) {
  std::string path(host_path);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  struct stat info {};
  int flags = 0;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return kNoFile;
  }
  return Register(fd, std::move(path));
}

std::string PosixFileSystem::FullPath(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr) return {};
  // The directory resolved, the file's own name kept: a link keeps its name.
  const size_t slash = open->path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : open->path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? open->path : open->path.substr(slash + 1);
  char* resolved = ::realpath(dir.c_str(), nullptr);
  if (resolved == nullptr) return open->path;
  std::string full(resolved);
  std::free(resolved);
  if (full.back() != '/') full += '/';
  return full + name;
}

bool PosixFileSystem::CanCreateText(std::string_view dos_dir, std::string_view name) {
  std::string dir;
  std::string path = TextPlace(dos_dir, name, dir);
  return CouldOpenFreshLog(dir, path);
}

bool PosixFileSystem::Seek(FileHandle file, uint64_t offset) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0 || offset > static_cast<uint64_t>(LLONG_MAX)) return false;
  return ::lseek(open->fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int64_t PosixFileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return -1;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::read(open->fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t PosixFileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return -1;
  if (open->stream) {
    open->gathered.append(reinterpret_cast<const char*>(data.data()), data.size());
    return static_cast<int64_t>(data.size());
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(open->fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done == 0 ? -1 : static_cast<int64_t>(done);
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool PosixFileSystem::Sync(FileHandle file) {
  OpenFile* open = Find(file);
  // A stream keeps nothing to flush until it is written.
  return open != nullptr && open->fd >= 0 && (open->stream || ::fsync(open->fd) == 0);
}

bool PosixFileSystem::Close(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return false;
  open->gathered = std::string();
  int fd = open->fd;
  open->fd = -1;
  return ::close(fd) == 0;
}

// A stop would leave the file half old and half new for as long as the run
// stays stopped, so a stop waits too.
void PosixFileSystem::BeginRewriteInPlace() {
  HoldEndingSignals();
  HoldStopSignals();
}

void PosixFileSystem::EndRewriteInPlace() {
  ReleaseStopSignals();
  ReleaseEndingSignals();
}

bool PosixFileSystem::SizeLimitAllows(uint64_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return size <= static_cast<uint64_t>(limit.rlim_cur);
}

// The lock is the directory itself, taken with flock: it leaves nothing in
// the directory and goes with the process, however that ends.
LockStatus PosixFileSystem::LockGame(std::string_view dos_dir) {
  if (game_locked_) return LockStatus::kLocked;
  if (game_lock_ < 0) {
    // The directory the log goes to.
    std::string dir = MapDosDirectory(dos_dir, directories_);
    game_lock_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (game_lock_ < 0) return LockStatus::kUnavailable;
  }
  if (::flock(game_lock_, LOCK_EX | LOCK_NB) == 0) {
    game_locked_ = true;
    return LockStatus::kLocked;
  }
  if (errno == EWOULDBLOCK || errno == EINTR) return LockStatus::kBusy;
  // A file system without such locks (some network file systems).
  ::close(game_lock_);
  game_lock_ = -1;
  return LockStatus::kUnavailable;
}

PosixFileSystem::~PosixFileSystem() {
  for (OpenFile& open : files_) {
    if (open.fd >= 0) ::close(open.fd);
  }
  if (game_lock_ >= 0) ::close(game_lock_);
}
