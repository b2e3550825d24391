// How many times the directories under a root have been read for their
// entries, as the kernel tells it (inotify): each read of a directory's
// entries is an access of it, and an open or a flush of one is none.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

class DirectoryReads {
 public:
  // Watches `root` and every directory below it as they are now.
  explicit DirectoryReads(const std::string& root)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    Watch(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_directory() && !entry.is_symlink()) Watch(entry.path().string());
    }
    // The reads of finding them are none of the count.
    Count();
    count_ = 0;
    opened_.clear();
  }
  ~DirectoryReads() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryReads(const DirectoryReads&) = delete;
  DirectoryReads& operator=(const DirectoryReads&) = delete;

  // Whether the watches could be set; -1 from Count where not.
  bool Watching() const { return fd_ >= 0 && watched_; }

  // The listings so far: the opens of a directory that its entries were
  // read through, however many reads that took.
  int Count() {
    if (!Watching()) return -1;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return count_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len == 0 && (event->mask & IN_OPEN) != 0) opened_.insert(event->wd);
        if (event->len == 0 && (event->mask & IN_ACCESS) != 0 && opened_.erase(event->wd) > 0) {
          ++count_;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  void Watch(const std::string& dir) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_ACCESS | IN_OPEN | IN_ONLYDIR) < 0) {
      watched_ = false;
    }
  }

  int fd_;
  bool watched_ = true;
  int count_ = 0;
  std::set<int> opened_;  // the directories opened and not read since
};
