// Whether this process may write a file, or add or remove a directory's
// entries, asked of the system without opening anything for writing or
// changing anything. The answers take in what the permission bits leave
// out: access lists, read-only file systems, and the immutable and
// append-only attributes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/status.h"

// Each answers with no problem where this process may, else with the
// system's reason: the errno of the check that said no (EACCES, EROFS,
// ENOENT for a missing directory), or EPERM where an attribute or a sticky
// directory keeps it from it; the path is the caller's to name.

// Whether the file at `path` (links followed) could be opened by this
// process for writing, other than only to append: kNotWritable where not.
Status WriteAccess(const std::string& path);

// The same for a file whose attributes (statx's stx_attributes) are known
// already: only the access is asked.
Status WriteAccessKnowing(const std::string& path, uint64_t attributes);

// A file as fstat gives it (type, mode, links, owner, device, inode and
// size), and its attributes, from one statx of the open `fd`; false where the
// system cannot tell (errno).
bool LookAtOpen(int fd, struct stat& info, uint64_t& attributes);

// An entry as lstat gives it (type, mode, links, owner, device and inode),
// with its attributes where the system tells them in the same call.
struct EntrySeen {
  struct stat info {};
  uint64_t attributes = 0;
  bool with_attributes = false;
  bool missing = false;  // looked for, and nothing had that name
};

// Looks at the entry `path`, links not followed; false where that fails (errno).
bool LookAtEntry(const std::string& path, EntrySeen& seen);

// WriteAccess for the entry `seen` at `path`, a regular file: the attributes
// are not asked again where they were seen.
Status WriteAccessOf(const std::string& path, const EntrySeen& seen);

// Whether this process may make an entry in the host directory `dir` ("" for
// the current directory): where not, what keeps it (CreationProblem).
Status AddEntryAccess(const std::string& dir);

// Whether this process may remove the entry at `path` in the host directory
// `dir`, which is not a directory; `entry` is its lstat. Where not, what
// keeps it (CreationProblem).
Status RemoveEntryAccess(const std::string& dir, const std::string& path, const struct stat& entry);
