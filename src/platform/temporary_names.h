// The names of a run's temporary files: ".NAME.skyhaul-1" to
// ".NAME.skyhaul-8", beside the file each is to take the place of; NAME is
// that file's own (ship.hst), or "report" for a new version of a file of any
// name. The remains of a killed run therefore lie under one of a few names,
// where the next run finds them without listing the directory, and no
// report or page may take such a name.
#pragma once

#include <string>
#include <string_view>

inline constexpr int kTemporaryNames =
    8;  // as many runs at once on one file, without the game's lock

// The NAME of a new version's temporary file: one of its own would make a
// name 11 characters longer than the file's, too long for the longest.
inline constexpr std::string_view kNewVersionName = "report";

inline constexpr std::string_view kTemporaryMark = ".skyhaul-";

// The name of the temporary file number `number` (1 to kTemporaryNames)
// named after `name`.
inline std::string TemporaryName(std::string_view name, int number) {
  std::string temporary = ".";
  temporary += name;
  temporary += kTemporaryMark;
  temporary += std::to_string(number);
  return temporary;
}

// Whether `name`, in lower case, is that of a run's temporary file, of any
// NAME and number.
inline bool IsTemporaryName(std::string_view name) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark == 0) return false;
  const std::string_view number = name.substr(mark + kTemporaryMark.size());
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}
