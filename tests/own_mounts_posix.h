// Mounts that only this test process and the runs it starts see.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

// The mounts of this test process are its own, so that what it mounts is
// seen by the runs it starts and by nothing else on the machine. Empty when
// that may be done, else why not.
inline std::string OwnMounts() {
  static const std::string why_not = [] {
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace: " + std::string(strerror(errno));
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "mounts cannot be made private: " + std::string(strerror(errno));
    }
    return std::string();
  }();
  return why_not;
}

// Undoes a mount at its end.
class Mount {
 public:
  explicit Mount(std::string at) : at_(std::move(at)) {}
  ~Mount() { ::umount2(at_.c_str(), MNT_DETACH); }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

 private:
  std::string at_;
};
