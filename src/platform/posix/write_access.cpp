#include "write_access.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "native_platform.h"

namespace {

// What the attributes keep from a file's contents: no writing to an
// immutable one, only appending to an append-only one, no writing to one
// that is checked against its hash.
uint64_t NoWriting() {
  uint64_t attributes = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
#ifdef STATX_ATTR_VERITY
  attributes |= STATX_ATTR_VERITY;
#endif
  return attributes;
}

// What keeps an entry in its directory, and a directory's entries in it.
inline constexpr uint64_t kNoRemoving = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// Whether the entry at `path` has any of `attributes`. A system that cannot
// tell has none of them; the other checks then decide.
bool HasAttribute(const char* path, int flags, uint64_t attributes) {
  struct statx info {};
  if (::statx(AT_FDCWD, path, flags, STATX_TYPE, &info) != 0) return false;
  return (info.stx_attributes & attributes) != 0;
}

const char* DirectoryPath(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

// What a program takes from a stat, from a statx of STATX_BASIC_STATS.
void FillStat(const struct statx& seen, struct stat& info) {
  info = {};
  info.st_mode = seen.stx_mode;
  info.st_nlink = seen.stx_nlink;
  info.st_uid = seen.stx_uid;
  info.st_gid = seen.stx_gid;
  info.st_dev = makedev(seen.stx_dev_major, seen.stx_dev_minor);
  info.st_ino = seen.stx_ino;
  info.st_size = static_cast<off_t>(seen.stx_size);
}

}  // namespace

namespace {

int AccessRefusal(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

int WriteRefusal(const std::string& path) {
  if (const int refusal = AccessRefusal(path)) return refusal;
  return HasAttribute(path.c_str(), 0, NoWriting()) ? EPERM : 0;
}

// An append-only directory takes new entries, so only the access is asked.
int AddEntryRefusal(const std::string& dir) {
  return ::faccessat(AT_FDCWD, DirectoryPath(dir), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int RemoveEntryRefusal(const std::string& dir, const std::string& path, const struct stat& entry) {
  const char* at = DirectoryPath(dir);
  if (const int refusal = AddEntryRefusal(dir)) return refusal;
  struct stat parent {};
  if (::stat(at, &parent) != 0) return errno;
  if (HasAttribute(at, 0, kNoRemoving) ||
      HasAttribute(path.c_str(), AT_SYMLINK_NOFOLLOW, kNoRemoving)) {
    return EPERM;
  }
  // In a sticky directory (/tmp) only the owner of the entry or of the
  // directory removes it, or root.
  const uid_t user = ::geteuid();
  const bool may =
      (parent.st_mode & S_ISVTX) == 0 || user == 0 || entry.st_uid == user || parent.st_uid == user;
  return may ? 0 : EPERM;
}

Status Refused(FileProblem problem, int refusal) {
  return refusal == 0 ? Status{} : Status{problem, refusal};
}

}  // namespace

// AT_EACCESS asks for this process's effective user, as an open would; the
// system answers EROFS for a read-only file system and EPERM for an
// immutable file.
Status WriteAccess(const std::string& path) {
  return Refused(FileProblem::kNotWritable, WriteRefusal(path));
}

Status AddEntryAccess(const std::string& dir) {
  const int refusal = AddEntryRefusal(dir);
  return Refused(CreationProblem(refusal), refusal);
}

Status RemoveEntryAccess(const std::string& dir, const std::string& path,
                         const struct stat& entry) {
  const int refusal = RemoveEntryRefusal(dir, path, entry);
  return Refused(CreationProblem(refusal), refusal);
}

Status WriteAccessKnowing(const std::string& path, uint64_t attributes) {
  int refusal = AccessRefusal(path);
  if (refusal == 0 && (attributes & NoWriting()) != 0) refusal = EPERM;
  return Refused(FileProblem::kNotWritable, refusal);
}

bool LookAtOpen(int fd, struct stat& info, uint64_t& attributes) {
  struct statx seen {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &seen) != 0) {
    // A system without statx: fstat, and the attributes asked by name later.
    attributes = 0;
    return false;
  }
  FillStat(seen, info);
  attributes = seen.stx_attributes;
  return true;
}

bool LookAtEntry(const std::string& path, EntrySeen& seen) {
  seen = {};
  struct statx entry {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &entry) != 0) {
    if (errno != ENOSYS) return false;
    return ::lstat(path.c_str(), &seen.info) == 0;
  }
  FillStat(entry, seen.info);
  seen.attributes = entry.stx_attributes;
  seen.with_attributes = true;
  return true;
}

Status WriteAccessOf(const std::string& path, const EntrySeen& seen) {
  return seen.with_attributes ? WriteAccessKnowing(path, seen.attributes) : WriteAccess(path);
}
