#include "file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// The names of a file's extended attributes; false when they cannot be
// read. A file system without extended attributes gives none.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    std::vector<char> list(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (got < 0) return false;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      std::string name(list.data() + at);
      at += name.size() + 1;
      names.push_back(std::move(name));
    }
    return true;
  }
  return false;
}

bool AttributeValue(int fd, const std::string& name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    if (size == 0) return true;
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<size_t>(got));
    return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool CopyExtendedAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
  // A new file may have come with attributes of its own, such as the
  // access list its directory hands down.
  for (const std::string& name : present) {
    if (!Contains(wanted, name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
      return false;
    }
  }
  std::vector<char> value;
  std::vector<char> current;
  for (const std::string& name : wanted) {
    if (!AttributeValue(from, name, value)) return false;
    // One the copy already has as wanted is left alone: setting even the
    // same security label may need a permission of its own.
    if (Contains(present, name) && AttributeValue(to, name, current) && current == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

bool SameOwnerAndMode(const struct stat& a, const struct stat& b) {
  return a.st_uid == b.st_uid && a.st_gid == b.st_gid && (a.st_mode & 07777) == (b.st_mode & 07777);
}

}  // namespace

FileProblem CopyFileAttributes(int from, int to, const struct stat* want_seen,
                               const struct stat* have_seen) {
  struct stat want {};
  struct stat have {};
  if (want_seen != nullptr) want = *want_seen;
  if (have_seen != nullptr) have = *have_seen;
  if ((want_seen == nullptr && ::fstat(from, &want) != 0) ||
      (have_seen == nullptr && ::fstat(to, &have) != 0)) {
    return FileProblem::kSystem;
  }
  // What needs the file to be this process's comes first: the attributes,
  // then the mode (after them, as an access list changes it).
  if (!CopyExtendedAttributes(from, to) || ::fchmod(to, want.st_mode & 07777) != 0) {
    return FileProblem::kRefused;
  }
  if (have.st_uid == want.st_uid && have.st_gid == want.st_gid) return FileProblem::kNone;
  if (::fchown(to, want.st_uid, want.st_gid) != 0) return FileProblem::kRefused;
  // A change of owner takes set-id bits and capabilities away; they come
  // back where this process may still give them.
  if (::fstat(to, &have) != 0) return FileProblem::kSystem;
  if (!SameOwnerAndMode(have, want) && ::fchmod(to, want.st_mode & 07777) != 0) {
    return FileProblem::kRefused;
  }
  if (!CopyExtendedAttributes(from, to) || ::fstat(to, &have) != 0 ||
      !SameOwnerAndMode(have, want)) {
    return FileProblem::kRefused;
  }
  return FileProblem::kNone;
}
