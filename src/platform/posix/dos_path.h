// Maps a path in DOS form onto a path of a POSIX file system.
//
// '\' and '/' both separate directories; a leading drive ("c:") is dropped,
// so "c:" alone is the current directory and "c:\" the root. Each component
// is matched against the entries of its directory without regard to case:
// an exact match first, else the first match in byte order, as DOS would find
// it. A component that matches nothing is kept as written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Lists the entry names of a host directory ("" is the current directory);
// false when it cannot be read.
using DirectoryLister =
    std::function<bool(const std::string& host_dir, std::vector<std::string>& names)>;

// The host directory for a DOS directory: "" for the current directory,
// otherwise a path ending in '/'.
std::string MapDosDirectory(std::string_view dos_dir, const DirectoryLister& list);

// The host path of a DOS path naming a file.
std::string MapDosPath(std::string_view dos_path, const DirectoryLister& list);

// The entry of `names` that `wanted` names, ignoring case (exact first, then
// the first in byte order); empty when none does.
std::string FindIgnoringCase(const std::vector<std::string>& names, std::string_view wanted);
