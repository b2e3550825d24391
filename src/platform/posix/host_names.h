// The parts of a host path, taken apart by its text alone.
#pragma once

#include <string>

// The directory a path's last name lies in: "." for a bare name.
inline std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The last name of a path.
inline std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An absolute path without "." and ".." names or doubled slashes, made so by
// its text alone: a link on the way is not followed, so "/a/link/.." is "/a".
// ".." at the root stays there, as the system takes it.
inline std::string TidyPath(const std::string& absolute) {
  std::string tidy;
  size_t at = 0;
  while (at < absolute.size()) {
    size_t end = absolute.find('/', at);
    if (end == std::string::npos) end = absolute.size();
    const std::string name = absolute.substr(at, end - at);
    if (name == "..") {
      tidy.erase(tidy.empty() ? 0 : tidy.rfind('/'));
    } else if (!name.empty() && name != ".") {
      tidy += '/';
      tidy += name;
    }
    at = end + 1;
  }
  // A path that named a directory by its slash keeps it.
  if (!absolute.empty() && absolute.back() == '/' && !tidy.empty()) tidy += '/';
  return tidy.empty() ? "/" : tidy;
}
