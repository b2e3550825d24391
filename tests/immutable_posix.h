// Making files immutable for a test, and mutable again afterwards.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// Runs chattr on `path`; false where it is refused (no root, or a file
// system without the attribute, such as tmpfs).
inline bool Chattr(const std::string& flag, const std::string& path) {
  const std::string command = "chattr " + flag + " '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Makes entries immutable, and mutable again when it goes, so that their
// scratch directory can be removed.
class ImmutableEntries {
 public:
  ImmutableEntries() = default;
  ImmutableEntries(const ImmutableEntries&) = delete;
  ImmutableEntries& operator=(const ImmutableEntries&) = delete;
  ~ImmutableEntries() {
    for (const std::string& path : paths_) Chattr("-i", path);
  }
  bool Make(const std::string& path) {
    if (!Chattr("+i", path)) return false;
    paths_.push_back(path);
    return true;
  }

 private:
  std::vector<std::string> paths_;
};
