/*
 * Answers the path mapping's questions from stat and opendir. Names fills a map of listings on
 * first use, and Added keeps those listings in step with files the run creates.
 */
#include "directory_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// The system calls reject an empty path, so "" becomes ".".
const char* HostName(const std::string& host_dir) {
  return host_dir.empty() ? "." : host_dir.c_str();
}

}  // namespace

bool DirectoryCache::Exists(const std::string& host_path) {
  struct stat info {};
  return ::stat(HostName(host_path), &info) == 0;
}

bool DirectoryCache::KeyOf(const std::string& host_dir, Key& key) {
  struct stat info {};
  if (::stat(HostName(host_dir), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  key = {info.st_dev, info.st_ino};
  return true;
}

const std::vector<std::string>* DirectoryCache::Names(const std::string& host_dir) {
  Key key;
  if (!KeyOf(host_dir, key)) return nullptr;
  auto [it, fresh] = listed_.try_emplace(key);
  Listing& listing = it->second;
  // A directory that could not be opened keeps its unreadable entry, so later calls return nullptr
  // without trying again.
  if (fresh) {
    if (DIR* dir = ::opendir(HostName(host_dir))) {
      while (const dirent* entry = ::readdir(dir)) listing.names.emplace_back(entry->d_name);
      ::closedir(dir);
      listing.readable = true;
    }
  }
  return listing.readable ? &listing.names : nullptr;
}

void DirectoryCache::Added(const std::string& host_dir, const std::string& name) {
  // Nothing listed, nothing to keep up to date: the directory is not looked at.
  if (listed_.empty()) return;
  Key key;
  if (!KeyOf(host_dir, key)) return;
  auto it = listed_.find(key);
  if (it == listed_.end() || !it->second.readable) return;
  std::vector<std::string>& names = it->second.names;
  // A log removed and made anew is already listed, and must not appear twice.
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}
