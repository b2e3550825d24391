// The host file system as the path mapping sees it: a path exists or not, and
// a directory's entries, listed at most once a run. A run looks its files up
// in a few directories only, and a directory may hold a great many entries.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dos_path.h"

class DirectoryCache final : public HostEntries {
 public:
  bool Exists(const std::string& host_path) override;
  const std::vector<std::string>* Names(const std::string& host_dir) override;

  // Records an entry the run itself made in `host_dir`, where that directory
  // has been listed.
  void Added(const std::string& host_dir, const std::string& name);

 private:
  struct Listing {
    bool readable = false;
    std::vector<std::string> names;
  };
  // A directory by its device and inode, whatever path led to it.
  using Key = std::pair<dev_t, ino_t>;
  static bool KeyOf(const std::string& host_dir, Key& key);

  std::map<Key, Listing> listed_;
};
