// Maps a path in DOS form onto a path of a POSIX file system.
//
// '\' and '/' both separate directories. Each component is used as typed
// where an entry of that very name exists, so a typed path that exists is
// taken as it stands and no directory on it is listed. Where a component is
// missing its lower-cased form is tried, and only where that is missing too
// is its directory listed and the component matched without regard to
// case: the first match in byte order, as DOS would find it. A component
// that matches nothing is kept as typed.
//
// A letter and a colon at the start ("c:") name a drive, which is dropped
// ("c:" alone is the current directory, "c:\" the root), unless the first
// component with its colon is a directory as typed: a directory named "x:b"
// is taken for itself, not for "b" on drive x.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the mapping asks of the file system.
class HostEntries {
 public:
  // Whether `host_path` exists, links followed.
  virtual bool Exists(const std::string& host_path) = 0;
  // The entry names of a host directory ("" is the current directory);
  // nullptr when it cannot be read.
  virtual const std::vector<std::string>* Names(const std::string& host_dir) = 0;

 protected:
  ~HostEntries() = default;
};

// The directory as typed, in host form: separators made '/', nothing looked
// up, a drive kept as part of the first name; "" or ending in '/'.
std::string TypedHostDirectory(std::string_view dos_dir);

// The host directory for a DOS directory: "" for the current directory,
// otherwise a path ending in '/'.
std::string MapDosDirectory(std::string_view dos_dir, HostEntries& host);

// The host path of the file `name` in the host directory `host_dir`: `name`
// itself where it exists, else the entry equal to it but for case (exact
// first, then the first in byte order), else `name`.
std::string FindEntry(const std::string& host_dir, std::string_view name, HostEntries& host);

// FindEntry where `name` itself is known to be missing from `host_dir`, so
// that it is not looked for again.
std::string FindOtherCase(const std::string& host_dir, std::string_view name, HostEntries& host);

// The entry of `names` that `wanted` names, ignoring case (exact first, then
// the first in byte order); empty when none does.
std::string FindIgnoringCase(const std::vector<std::string>& names, std::string_view wanted);
