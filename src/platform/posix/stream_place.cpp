#include "stream_place.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host_names.h"
#include "stream_write.h"

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// Descriptors up to this number are noted at the start; a higher one is
// never taken for one the process was started with. Shells hand out
// process substitutions (/dev/fd/63) well below it.
constexpr int kNotedDescriptors = 256;
std::bitset<kNotedDescriptors> g_open_at_start;

// Where following a path's links ended.
struct WalkEnd {
  enum Kind : uint8_t {
    kNothing,     // nothing of that name
    kUnseen,      // the path itself cannot be looked at
    kEntry,       // `entry` at `path`
    kDescriptor,  // a name of one of the process's descriptors
    kNotFollowed  // a link that is not followed
  } kind = kUnseen;
  std::string path;
  struct stat entry {};
  int descriptor = -1;
  bool through_link = false;
};

// The number that ends `text` after `prefix`, or -1.
int DescriptorNumber(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view digits = text.substr(prefix.size());
  if (digits.empty() || digits.size() > 9) return -1;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

int DescriptorNamedBy(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"), std::string_view(own)}) {
    if (int number = DescriptorNumber(path, prefix); number >= 0) return number;
  }
  return -1;
}

// The descriptor a link names by one of the names the system gives the
// process's own descriptors, as written or with its directory resolved
// (/dev/fd is itself a link to /proc/self/fd); -1 for any other link.
int DescriptorOfLink(const std::string& path) {
  if (int number = DescriptorNamedBy(path); number >= 0) return number;
  char* directory = ::realpath(DirectoryOf(path).c_str(), nullptr);
  if (directory == nullptr) return -1;
  std::string resolved(directory);
  std::free(directory);
  if (resolved != "/") resolved += '/';
  return DescriptorNamedBy(resolved + BaseNameOf(path));
}

// The kernel's rule for links in shared directories (protected_symlinks),
// whether or not it is switched on: in a sticky directory that anyone may
// write, a link is followed only where its owner is the user or the
// directory's owner, so that nobody can plant a link for another user there.
bool MayFollow(const std::string& path, const struct stat& link) {
  struct stat directory {};
  if (::stat(DirectoryOf(path).c_str(), &directory) != 0) return false;
  if ((directory.st_mode & S_ISVTX) == 0 || (directory.st_mode & S_IWOTH) == 0) return true;
  return link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

// Follows the links of the last name of `path`, one at a time.
WalkEnd Walk(const std::string& path) {
  WalkEnd end;
  end.path = path;
  for (int links = 0;; ++links) {
    if (::lstat(end.path.c_str(), &end.entry) != 0) {
      end.kind = errno == ENOENT || end.through_link ? WalkEnd::kNothing : WalkEnd::kUnseen;
      return end;
    }
    if (!S_ISLNK(end.entry.st_mode)) {
      end.kind = WalkEnd::kEntry;
      return end;
    }
    end.descriptor = DescriptorOfLink(end.path);
    if (end.descriptor >= 0) {
      end.kind = WalkEnd::kDescriptor;
      return end;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(end.path.c_str(), target, sizeof target);
    if (links == kMaxLinks || !MayFollow(end.path, end.entry) || length <= 0 ||
        static_cast<size_t>(length) >= sizeof target) {
      end.kind = WalkEnd::kNotFollowed;
      return end;
    }
    std::string next(target, static_cast<size_t>(length));
    end.path = next[0] == '/' ? next : DirectoryOf(end.path) + "/" + next;
    end.through_link = true;
  }
}

bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Opens the FIFO or device at `path` for writing, if it still is the one
// looked at; never waiting for a FIFO's reader nor becoming a terminal's
// controlling process.
int OpenWhatWasSeen(const std::string& path, const struct stat& seen) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino ||
      (opened.st_mode & S_IFMT) != (seen.st_mode & S_IFMT) || !ClearNonBlocking(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsNullDevice(const struct stat& device) {
  struct stat null {};
  return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == device.st_rdev;
}

// Whether a character device may be a terminal, known without opening it:
// opening some other devices does something (a tape rewinds, a watchdog
// starts).
bool MayBeTerminal(const struct stat& device) {
#ifdef __linux__
  // Virtual consoles and serial lines, /dev/tty and /dev/console (not the
  // pseudo-terminal multiplexer, 5:2), pseudo-terminals.
  const unsigned kind = major(device.st_rdev);
  return kind == 4 || (kind == 5 && minor(device.st_rdev) <= 1) || (kind >= 136 && kind <= 143);
#else
  (void)device;
  return true;
#endif
}

int OpenTerminal(const std::string& path, const struct stat& seen) {
  int fd = OpenWhatWasSeen(path, seen);
  if (fd >= 0 && ::isatty(fd) != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A descriptor the process was started with, of its own: the program's own
// files (the log, the lock) and what stands in for a closed standard stream
// are never written through.
int OpenStartingDescriptor(int number) {
  if (number < 0 || number >= kNotedDescriptors || !g_open_at_start.test(number)) return -1;
  const int flags = ::fcntl(number, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(number, F_DUPFD_CLOEXEC, 0);
}

// Whether what is written to `fd` would go nowhere: a pipe whose reader has
// gone, a socket whose peer has, or a terminal hung up. Seen without
// writing, so that the run fails before ship.hst is touched.
bool TakesNothing(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & (POLLERR | POLLHUP)) != 0;
}

Place Refused(PlaceRefusal refusal, int error) { return {PlaceKind::kRefused, -1, refusal, error}; }

// The stream `fd`, or where it could not be opened, why: by the refusal the
// kind of place gives and the errno of the step that failed.
Place Stream(int fd, PlaceRefusal refusal) {
  if (fd < 0) return Refused(refusal, errno);
  if (TakesNothing(fd)) {
    ::close(fd);
    return Refused(PlaceRefusal::kNoReader, EPIPE);
  }
  return {PlaceKind::kStream, fd};
}

}  // namespace

Place OpenPlace(const std::string& path) {
  errno = 0;
  const WalkEnd end = Walk(path);
  const int walk_error = errno;
  switch (end.kind) {
    case WalkEnd::kUnseen: return Refused(PlaceRefusal::kSystem, walk_error);
    case WalkEnd::kNothing:
      // A descriptor's name that leads nowhere (/dev/fd/7 where 7 is not
      // open) names no file to make beside it.
      if (DescriptorOfLink(end.path) >= 0) return Refused(PlaceRefusal::kNotGiven, 0);
      return {PlaceKind::kFile};
    case WalkEnd::kNotFollowed: return {PlaceKind::kFile};
    case WalkEnd::kDescriptor:
      return Stream(OpenStartingDescriptor(end.descriptor), PlaceRefusal::kNotGiven);
    case WalkEnd::kEntry: break;
  }
  const mode_t mode = end.entry.st_mode;
  if (S_ISREG(mode) || (S_ISDIR(mode) && end.through_link)) return {PlaceKind::kFile};
  if (S_ISFIFO(mode)) {
    const int fd = OpenWhatWasSeen(end.path, end.entry);
    return Stream(fd, fd < 0 && errno == ENXIO ? PlaceRefusal::kNoReader : PlaceRefusal::kSystem);
  }
  if (S_ISSOCK(mode)) {
    const int fd = ConnectTo(end.path);
    return Stream(
        fd, fd < 0 && errno == ECONNREFUSED ? PlaceRefusal::kNoReader : PlaceRefusal::kSystem);
  }
  if (S_ISCHR(mode) && IsNullDevice(end.entry)) {
    Place null = Stream(OpenWhatWasSeen(end.path, end.entry), PlaceRefusal::kSystem);
    null.keeps_nothing = null.kind == PlaceKind::kStream;
    return null;
  }
  if (S_ISCHR(mode) && MayBeTerminal(end.entry)) {
    return Stream(OpenTerminal(end.path, end.entry), PlaceRefusal::kSystem);
  }
  return Refused(PlaceRefusal::kNotStream, 0);
}

int OpenStandardOutputStream() {
  const int fd = OpenStartingDescriptor(STDOUT_FILENO);
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (TakesNothing(fd)) {
    ::close(fd);
    errno = EPIPE;
    return -1;
  }
  return fd;
}

bool NoteStartingDescriptors(bool beyond_standard) {
  pollfd fds[kNotedDescriptors];
  for (int fd = 0; fd < kNotedDescriptors; ++fd) fds[fd] = {fd, 0, 0};
  // One call for all of them; it takes no more than the process may open.
  // Each descriptor asked costs the call time, the standard streams alone
  // little.
  nfds_t count = beyond_standard ? kNotedDescriptors : STDERR_FILENO + 1;
  int ready = ::poll(fds, count, 0);
  rlimit limit{};
  if (ready < 0 && errno == EINVAL && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      limit.rlim_cur < count) {
    count = static_cast<nfds_t>(limit.rlim_cur);
    ready = ::poll(fds, count, 0);
  }
  if (ready < 0) return false;
  for (nfds_t fd = 0; fd < count; ++fd) {
    if ((fds[fd].revents & POLLNVAL) == 0) g_open_at_start.set(fd);
  }
  return true;
}

bool OpenAtStart(int fd) {
  return fd >= 0 && fd < kNotedDescriptors && g_open_at_start.test(static_cast<size_t>(fd));
}

bool WriteToStream(int fd, const std::string& data) { return WriteWithPatience(fd, data); }
