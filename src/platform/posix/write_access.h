// Whether this process may write a file, or add or remove a directory's
// entries, asked of the system without opening anything for writing or
// changing anything. The answers take in what the permission bits leave
// out: access lists, read-only file systems, and the immutable and
// append-only attributes.
#pragma once

#include <sys/stat.h>

#include <string>

// Each answers 0 where this process may, else the system's reason: the errno
// of the check that said no (EACCES, EROFS, ENOENT for a missing directory),
// or EPERM where an attribute or a sticky directory keeps it from it.

// Whether the file at `path` (links followed) could be opened by this
// process for writing, other than only to append.
int WriteRefusal(const std::string& path);
inline bool MayWrite(const std::string& path) { return WriteRefusal(path) == 0; }

// Whether this process may make an entry in the host directory `dir` ("" for
// the current directory).
int AddEntryRefusal(const std::string& dir);
inline bool MayAddEntry(const std::string& dir) { return AddEntryRefusal(dir) == 0; }

// Whether this process may remove the entry at `path` in the host directory
// `dir`, which is not a directory; `entry` is its lstat.
int RemoveEntryRefusal(const std::string& dir, const std::string& path, const struct stat& entry);
