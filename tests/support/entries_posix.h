// Odd entries for the tests to put where the game files are, and a record
// of a tree to tell whether a run changed anything in it.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/test_files.h"

// A socket bound at `path` that nobody listens on.
inline bool MakeUnheardSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// Sets or clears inode flags of the entry at `path`, as chattr does
// (FS_IMMUTABLE_FL for +i, FS_APPEND_FL for +a); false where the system
// refuses (no root, a file system without them, such as tmpfs).
inline bool SetInodeFlags(const std::string& path, int flags, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int now = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
  now = on ? now | flags : now & ~flags;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
  ::close(fd);
  return done;
}

// Inode flags set on entries, taken off again when it goes, so that their
// scratch directory can be removed.
class InodeFlags {
 public:
  InodeFlags() = default;
  InodeFlags(const InodeFlags&) = delete;
  InodeFlags& operator=(const InodeFlags&) = delete;
  ~InodeFlags() {
    for (const auto& [path, flags] : set_) SetInodeFlags(path, flags, false);
  }
  bool Set(const std::string& path, int flags) {
    if (!SetInodeFlags(path, flags, true)) return false;
    set_.emplace_back(path, flags);
    return true;
  }

 private:
  std::vector<std::pair<std::string, int>> set_;
};

// Every entry at and below `path`, with what lstat tells of it and a
// regular file's contents: what a step that changes nothing leaves as it
// was.
inline std::string TreeState(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "missing " + path + "\n";
  std::string state = path;
  for (long long field :
       {static_cast<long long>(info.st_mode), static_cast<long long>(info.st_ino),
        static_cast<long long>(info.st_nlink), static_cast<long long>(info.st_size),
        static_cast<long long>(info.st_mtim.tv_sec),
        static_cast<long long>(info.st_mtim.tv_nsec)}) {
    state += ' ';
    state += std::to_string(field);
  }
  if (S_ISREG(info.st_mode)) {
    state += " holding ";
    state += ReadFileText(path);
  }
  state += '\n';
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : EntriesOf(path)) state += TreeState((path + "/").append(name));
  }
  return state;
}
