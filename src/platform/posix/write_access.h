// Whether this process may write a file, or add or remove a directory's
// entries, asked of the system without opening anything for writing or
// changing anything. The answers take in what the permission bits leave
// out: access lists, read-only file systems, and the immutable and
// append-only attributes.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/status.h"

// Each answers with no problem where this process may, else with the
// system's reason: the errno of the check that said no (EACCES, EROFS,
// ENOENT for a missing directory), or EPERM where an attribute or a sticky
// directory keeps it from it; the path is the caller's to name.

// Whether the file at `path` (links followed) could be opened by this
// process for writing, other than only to append: kNotWritable where not.
Status WriteAccess(const std::string& path);

// Whether this process may make an entry in the host directory `dir` ("" for
// the current directory): where not, what keeps it (CreationProblem).
Status AddEntryAccess(const std::string& dir);

// Whether this process may remove the entry at `path` in the host directory
// `dir`, which is not a directory; `entry` is its lstat. Where not, what
// keeps it (CreationProblem).
Status RemoveEntryAccess(const std::string& dir, const std::string& path, const struct stat& entry);
