#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dos_path.h"
#include "host_names.h"
#include "native_platform.h"
#include "platform/patch_gathered.h"
#include "signals.h"
#include "write_access.h"

namespace {

// What a new version for a stream gathers is kept in one piece of this size.
constexpr size_t kStreamRoom = size_t{4} * 1024 * 1024;

// How an open or a creation ended: the descriptor, or -1 with what was wrong
// and the system's errno of the step that said so.
struct Opened {
  int fd = -1;
  FileProblem problem = FileProblem::kNone;
  int error = 0;
  struct stat seen {};  // a game file as it was looked at, once opened
};

Opened Refused(FileProblem problem, int error) { return {-1, problem, error}; }
Opened Refused(const Status& refusal) { return {-1, refusal.problem, refusal.error}; }

// Why the game file at `path`, which could not be opened, does not serve:
// what is there tells more than the open's refusal (a directory opened for
// writing, a file no one may write).
Opened WhyNotOpened(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR) return Refused(FileProblem::kMissing, error);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Refused(FileProblem::kNotRegular, error);
    if ((info.st_mode & 0222) == 0) return Refused(FileProblem::kReadOnly, error);
    if (Status may = WriteAccess(path); !may.ok()) return Refused(may);
  }
  return Refused(FileProblem::kSystem, error);
}

// Opens a game file, if it is one: a regular file that someone may write,
// and that this process may write. A file with no write permission bit is
// read-only for every user, root too, as the DOS attribute was. Whether this
// process may write it is asked of the system rather than tried, so that a
// file opened for reading is never opened for writing. Nothing that is not
// a regular file makes the open wait.
Opened OpenGameFile(const std::string& path, OpenMode mode) {
  const int access = mode == OpenMode::kReadWrite ? O_RDWR : O_RDONLY;
  int fd = ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return WhyNotOpened(path, errno);
  struct stat info {};
  uint64_t attributes = 0;
  Opened opened{fd, FileProblem::kNone, 0};
  // One statx tells the file's kind, mode and attributes together.
  const bool looked = LookAtOpen(fd, info, attributes);
  // Of the flags a descriptor's status may change, the open set only
  // O_NONBLOCK, which a regular file's reads and writes do not heed; only a
  // file of another kind, which is refused, would keep it.
  if (!looked && ::fstat(fd, &info) != 0) {
    opened = Refused(FileProblem::kSystem, errno);
  } else if (!S_ISREG(info.st_mode)) {
    opened = Refused(FileProblem::kNotRegular, 0);
  } else if ((info.st_mode & 0222) == 0) {
    opened = Refused(FileProblem::kReadOnly, 0);
  } else if (mode == OpenMode::kReadWrite) {
    // Opened for writing, the file is one this process may write: the
    // system asked the access, a read-only file system and the attributes
    // that keep it from writing as it opened it.
  } else if (Status may = looked ? WriteAccessKnowing(path, attributes) : WriteAccess(path);
             !may.ok()) {
    opened = Refused(may);
  }
  if (opened.fd < 0) ::close(fd);
  opened.seen = info;
  return opened;
}

// Empties the log file at `path` when it is a regular file with that one
// name; -1 otherwise, with errno ELOOP when the entry is of another kind.
// The open neither follows a link nor waits for a FIFO's reader.
int ReuseLogFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  // O_NONBLOCK stays: a regular file's writes do not heed it.
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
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
// not change) it is emptied instead. -1 where none of that can be done,
// with why.
// `seen`, where given and not empty (a link count of 0), is the entry as
// just looked at, for the first pass.
Opened OpenFreshLog(const std::string& path, const EntrySeen* seen) {
  // Each pass settles one state of the entry; another process may change
  // it between the passes.
  bool made_anew = false;
  bool just_removed = false;
  mode_t permissions = 0666;
  for (int pass = 0; pass < 4; ++pass) {
    struct stat entry {};
    // Just removed, the name is free unless another process took it, which
    // the exclusive creation tells.
    // Just seen missing, the same.
    const bool removed = just_removed || (pass == 0 && seen != nullptr && seen->missing);
    just_removed = false;
    const bool looked = pass == 0 && seen != nullptr && seen->info.st_nlink != 0;
    if (looked) entry = seen->info;
    if (removed || (!looked && ::lstat(path.c_str(), &entry) != 0)) {
      if (!removed && errno != ENOENT) return Refused(FileProblem::kSystem, errno);
      int fd =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
      if (fd >= 0) {
        // The earlier log's permissions, which the umask or the directory's
        // default access list may have narrowed; the log works without them.
        // Asking is cheaper than changing the new file where they came.
        struct stat made {};
        if (made_anew && (::fstat(fd, &made) != 0 || (made.st_mode & 07777) != permissions)) {
          ::fchmod(fd, permissions);
        }
        return {fd, FileProblem::kNone, 0};
      }
      if (errno != EEXIST) return Refused(CreationProblem(errno), errno);
      continue;
    }
    if (S_ISREG(entry.st_mode) && entry.st_nlink == 1) {
      // A log this user may not write stays as it is.
      if (Status may = looked ? WriteAccessOf(path, *seen) : WriteAccess(path); !may.ok()) {
        return Refused(may);
      }
      if (::unlink(path.c_str()) == 0) {
        made_anew = just_removed = true;
        permissions = entry.st_mode & 0777;
        continue;
      }
      int fd = ReuseLogFile(path);
      if (fd >= 0) return {fd, FileProblem::kNone, 0};
      // Only an entry that turned out to be of another kind is removed.
      const int error = errno;
      if (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY) {
        return Refused(FileProblem::kNotWritable, error);
      }
      if (error != ELOOP && error != ENXIO && error != ENOENT) {
        return Refused(FileProblem::kSystem, error);
      }
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      if (error == EISDIR) return Refused(FileProblem::kNotRegular, error);
      return Refused(CreationProblem(error), error);
    }
  }
  return Refused(FileProblem::kSystem, EAGAIN);
}

// Whether OpenFreshLog(path), in the host directory `dir`, would succeed:
// its decisions, each asked of the system instead of carried out; where not,
// why not, as OpenFreshLog would say.
// `seen`, where not empty (a link count of 0), is the entry as just looked at.
Opened CouldOpenFreshLog(const std::string& dir, const std::string& path, const EntrySeen& seen) {
  const bool looked = seen.info.st_nlink != 0;
  struct stat entry = seen.info;
  const Opened could{0, FileProblem::kNone, 0};
  if (seen.missing || (!looked && ::lstat(path.c_str(), &entry) != 0)) {
    if (!seen.missing && errno != ENOENT) return Refused(FileProblem::kSystem, errno);
    const Status may = AddEntryAccess(dir);
    return may.ok() ? could : Refused(may);
  }
  if (S_ISREG(entry.st_mode) && entry.st_nlink == 1) {
    const Status may = looked ? WriteAccessOf(path, seen) : WriteAccess(path);
    return may.ok() ? could : Refused(may);
  }
  // No directory is ever removed for the log.
  if (S_ISDIR(entry.st_mode)) return Refused(FileProblem::kNotRegular, EISDIR);
  const Status may = RemoveEntryAccess(dir, path, entry);
  return may.ok() ? could : Refused(may);
}

}  // namespace

namespace {

// The current directory, asked of the system once, resolved as the system
// keeps it; empty where it cannot be had. A run never changes its current
// directory, and names every game file, the log and the report by it.
const std::string& CurrentDirectory() {
  static std::string current;
  if (current.empty()) {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return current;
    current = cwd;
    std::free(cwd);
  }
  return current;
}

}  // namespace

std::string AbsoluteHostPath(const std::string& path) {
  std::string full;
  if (path.empty() || path[0] != '/') {
    full = CurrentDirectory();
    if (full.empty()) return path;
    full += '/';
  }
  return TidyPath(full + path);
}

std::string SystemErrorText(SystemError error) { return std::strerror(error); }

std::string_view DocumentationPlace() { return "man skyhaul"; }

std::string_view HostCommandExample() {
  return "  skyhaul --strict --no-wait --break-free=4 --tow-cloaked \\\n"
         "          /srv/games /srv/games/game1";
}

FileProblem CreationProblem(int error) {
  switch (error) {
    case ENOENT: return FileProblem::kNoDirectory;
    case EACCES:
    case EPERM:
    case EROFS: return FileProblem::kDirectoryNotWritable;
    default: return FileProblem::kSystem;
  }
}

Status NativeFileState::RefusedAt(FileProblem problem, int error, const std::string& path) {
  return {problem, error, AbsoluteHostPath(path)};
}

Status NativeFileState::Failed(FileHandle file, int error) {
  OpenFile* open = Find(file);
  if (open == nullptr) return {FileProblem::kSystem, error};
  // Standard output, registered as "-", is named as such.
  return {FileProblem::kSystem, error,
          open->stream && open->path == "-" ? std::string(kStandardOutputName)
                                            : AbsoluteHostPath(open->path)};
}

bool NativeFileSystem::DirectoryExists(std::string_view dos_dir) {
  const std::string dir = MapDosDirectory(dos_dir, directories_);
  struct stat info {};
  return ::stat(dir.empty() ? "." : dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NativeFileSystem::DirectoryPath(std::string_view dos_dir) {
  if (!DirectoryExists(dos_dir)) return {};
  // Without "." and "dir/.." of the way it was named.
  const std::string absolute = AbsoluteHostPath(MapDosDirectory(dos_dir, directories_));
  std::string path;
  for (size_t start = 0; start < absolute.size();) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string_view part(absolute.data() + start, end - start);
    if (part == "..") {
      const size_t last = path.rfind('/');
      path.erase(last == std::string::npos ? 0 : last);
    } else if (!part.empty() && part != ".") {
      path += '/';
      path += part;
    }
    start = end + 1;
  }
  return path.empty() ? "/" : path;
}

bool NativeFileSystem::IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) {
  // By identity, so that links and "." or ".." in either path do not matter.
  const std::string parent = MapDosDirectory(parent_dos, directories_);
  const std::string child = MapDosDirectory(child_dos, directories_);
  struct stat of_parent {};
  struct stat of_child {};
  struct stat above_child {};
  return ::stat(parent.empty() ? "." : parent.c_str(), &of_parent) == 0 &&
         ::stat(child.empty() ? "." : child.c_str(), &of_child) == 0 &&
         ::stat((child.empty() ? std::string("./..") : child + "/..").c_str(), &above_child) == 0 &&
         S_ISDIR(of_parent.st_mode) && S_ISDIR(of_child.st_mode) &&
         (of_child.st_dev != of_parent.st_dev || of_child.st_ino != of_parent.st_ino) &&
         above_child.st_dev == of_parent.st_dev && above_child.st_ino == of_parent.st_ino;
}

bool NativeFileSystem::EntryExists(std::string_view host_path) {
  struct stat info {};
  return ::lstat(std::string(host_path).c_str(), &info) == 0;
}

FileHandle NativeFileState::Register(int fd, std::string path, std::string replaces) {
  OpenFile file;
  file.fd = fd;
  file.path = std::move(path);
  file.replaces = std::move(replaces);
  files_.push_back(std::move(file));
  return static_cast<FileHandle>(files_.size() - 1);
}

FileHandle NativeFileState::RegisterSeen(int fd, std::string path, const struct stat& seen) {
  FileHandle file = Register(fd, std::move(path));
  Find(file)->seen = seen;
  Find(file)->seen_now = true;
  return file;
}

FileHandle NativeFileState::RegisterStream(int fd, std::string path, bool keeps_nothing) {
  FileHandle file = Register(fd, std::move(path));
  Find(file)->stream = true;
  Find(file)->keeps_nothing = keeps_nothing;
  return file;
}

NativeFileState::OpenFile* NativeFileState::Find(FileHandle file) {
  if (file < 0 || static_cast<size_t>(file) >= files_.size()) return nullptr;
  return &files_[static_cast<size_t>(file)];
}

Result<FileHandle> NativeFileSystem::OpenExisting(std::string_view dos_dir, std::string_view name,
                                                  OpenMode mode) {
  // The path as typed first: where it exists, no directory is listed.
  std::string typed = TypedHostDirectory(dos_dir) + std::string(name);
  Opened opened = OpenGameFile(typed, mode);
  if (opened.fd >= 0) return {RegisterSeen(opened.fd, std::move(typed), opened.seen), {}};
  // Missing as typed, or a file where the path wants a directory ("x:b" a
  // file, which makes "x:" a drive).
  if (opened.problem != FileProblem::kMissing) return Refuse(opened.problem, opened.error, typed);
  const std::string dir = MapDosDirectory(dos_dir, directories_);
  // Missing as typed: in the directory as typed, only another case can be there.
  std::string path = dir + std::string(name) == typed ? FindOtherCase(dir, name, directories_)
                                                      : FindEntry(dir, name, directories_);
  if (path == typed) return Refuse(opened.problem, opened.error, typed);
  opened = OpenGameFile(path, mode);
  if (opened.fd < 0) return Refuse(opened.problem, opened.error, path);
  return {RegisterSeen(opened.fd, std::move(path), opened.seen), {}};
}

std::string NativeFileState::TextPlace(std::string_view dos_dir, std::string_view name,
                                       std::string& dir, EntrySeen* seen) {
  dir = MapDosDirectory(dos_dir, directories_);
  // An entry of that name in any case, a dangling link too, is the log's place.
  std::string path = dir + std::string(name);
  EntrySeen entry;
  if (!LookAtEntry(path, entry)) {
    if (errno != ENOENT) return FindEntry(dir, name, directories_);
    // Missing as typed: only another case can be there.
    std::string found = FindOtherCase(dir, name, directories_);
    if (seen != nullptr && found == path) seen->missing = true;
    return found;
  }
  if (seen != nullptr) *seen = entry;
  return path;
}

Result<FileHandle> NativeFileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  std::string dir;
  // The entry there as TextPlace saw it, if it saw one.
  EntrySeen seen;
  std::string path = TextPlace(dos_dir, name, dir, &seen);
  const Opened opened = OpenFreshLog(path, &seen);
  if (opened.fd < 0) return Refuse(opened.problem, opened.error, path);
  directories_.Added(dir, path.substr(dir.size()));
  return {Register(opened.fd, std::move(path)), {}};
}

Result<FileHandle> NativeFileSystem::OpenToRead(std::string_view host_path) {
  std::string path(host_path);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Refuse(error == ENOENT ? FileProblem::kMissing : FileProblem::kSystem, error, path);
  }
  struct stat info {};
  // O_NONBLOCK stays: a regular file's reads do not heed it.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    const bool regular = S_ISREG(info.st_mode);
    ::close(fd);
    return Refuse(regular ? FileProblem::kSystem : FileProblem::kNotRegular, regular ? error : 0,
                  path);
  }
  return {Register(fd, std::move(path)), {}};
}

std::string NativeFileSystem::AbsolutePath(std::string_view host_path) {
  return AbsoluteHostPath(std::string(host_path));
}

std::string NativeFileSystem::FullPath(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr) return {};
  // The directory resolved, the file's own name kept: a link keeps its name.
  const size_t slash = open->path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : open->path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? open->path : open->path.substr(slash + 1);
  std::string full;
  if (dir == "." || dir == "./") {
    full = CurrentDirectory();  // already resolved
    if (full.empty()) return open->path;
  } else {
    char* resolved = ::realpath(dir.c_str(), nullptr);
    if (resolved == nullptr) return open->path;
    full = resolved;
    std::free(resolved);
  }
  if (full.back() != '/') full += '/';
  return full + name;
}

Status NativeFileSystem::CanCreateText(std::string_view dos_dir, std::string_view name) {
  std::string dir;
  EntrySeen seen;
  std::string path = TextPlace(dos_dir, name, dir, &seen);
  const Opened could = CouldOpenFreshLog(dir, path, seen);
  if (could.fd < 0) return RefusedAt(could.problem, could.error, path);
  return {};
}

Status NativeFileSystem::Seek(FileHandle file, uint64_t offset) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return Failed(file, EBADF);
  if (offset > static_cast<uint64_t>(LLONG_MAX)) return Failed(file, EOVERFLOW);
  if (::lseek(open->fd, static_cast<off_t>(offset), SEEK_SET) >= 0) {
    open->position = offset;
    return {};
  }
  return Failed(file, errno);
}

Result<size_t> NativeFileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return {0, Failed(file, EBADF)};
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::read(open->fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      open->position += done;
      return {done, Failed(file, errno)};
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    // A read that stopped at the size the file had as it was opened met its
    // end: no read more is needed to hear so.
    if (open->seen_now && open->position + done == static_cast<uint64_t>(open->seen.st_size)) {
      break;
    }
  }
  open->position += done;
  return {done, {}};
}

Status NativeFileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return Failed(file, EBADF);
  if (open->stream && !open->keeps_nothing) {
    // Room for a report of the largest game at once: it grows without being
    // copied, and what it does not fill is never touched.
    if (open->gathered.empty()) open->gathered.reserve(kStreamRoom);
    open->gathered.append(reinterpret_cast<const char*>(data.data()), data.size());
    return {};
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(open->fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is a full device.
    if (n <= 0) {
      open->position += done;
      return Failed(file, n < 0 ? errno : ENOSPC);
    }
    done += static_cast<size_t>(n);
  }
  open->position += done;
  return {};
}

bool NativeFileSystem::Gathers(FileHandle version) {
  const OpenFile* open = Find(version);
  return open != nullptr && open->stream && !open->keeps_nothing;
}

Status NativeFileSystem::WriteWhole(FileHandle version, std::string text) {
  OpenFile* open = Find(version);
  if (open == nullptr || !open->stream || open->keeps_nothing || !open->gathered.empty()) {
    return Write(version, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  if (open->fd < 0) return Failed(version, EBADF);
  open->gathered = std::move(text);
  return {};
}

Status NativeFileSystem::WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return Failed(file, EBADF);
  // What the null device was given is gone: there is nothing to mend.
  if (open->keeps_nothing) return {};
  if (open->stream) {
    return PatchGathered(open->gathered, offset, data) ? Status{} : Failed(file, EINVAL);
  }
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = ::pwrite(open->fd, data.data() + done, data.size() - done,
                               static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(file, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  return {};
}

Status NativeFileSystem::Sync(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return Failed(file, EBADF);
  // A stream keeps nothing to flush until it is written.
  if (open->stream || ::fsync(open->fd) == 0) return {};
  return Failed(file, errno);
}

Status NativeFileState::CloseOpen(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->fd < 0) return Failed(file, EBADF);
  open->gathered = std::string();
  int fd = open->fd;
  open->fd = -1;
  if (::close(fd) == 0) return {};
  return Failed(file, errno);
}

Status NativeFileSystem::Close(FileHandle file) { return CloseOpen(file); }

// A stop would leave the file half old and half new for as long as the run
// stays stopped, so a stop waits too.
void PosixRewriteGuard::BeginRewriteInPlace() { HoldEndingAndStopSignals(); }

void PosixRewriteGuard::EndRewriteInPlace() { ReleaseStopAndEndingSignals(); }

bool PosixRewriteGuard::SizeLimitAllows(uint64_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return size <= static_cast<uint64_t>(limit.rlim_cur);
}

// The lock is the directory itself, taken with flock: it leaves nothing in
// the directory and goes with the process, however that ends; no file of
// the lock's name is made.
Status NativeFileSystem::LockGame(std::string_view dos_dir, std::string_view /*name*/) {
  if (game_locked_) return {};
  if (game_lock_ < 0) {
    // The directory the log goes to.
    game_lock_path_ = MapDosDirectory(dos_dir, directories_);
    const std::string& dir = game_lock_path_;
    game_lock_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (game_lock_ < 0) return RefusedAt(FileProblem::kUnavailable, errno, game_lock_path_);
  }
  if (::flock(game_lock_, LOCK_EX | LOCK_NB) == 0) {
    game_locked_ = true;
    return {};
  }
  if (errno == EWOULDBLOCK || errno == EINTR) {
    return RefusedAt(FileProblem::kHeld, EWOULDBLOCK, game_lock_path_);
  }
  // A file system without such locks (some network file systems).
  const int error = errno;
  ::close(game_lock_);
  game_lock_ = -1;
  return RefusedAt(FileProblem::kUnavailable, error, game_lock_path_);
}

NativeFileSystem::~NativeFileSystem() {
  for (OpenFile& open : files_) {
    if (open.fd >= 0) ::close(open.fd);
  }
  if (game_lock_ >= 0) ::close(game_lock_);
}
