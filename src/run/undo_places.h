// Where the run of a report found ship.hst, hullspec.dat and made its log, as
// its first line names them: an undo given no directory takes the game from
// there, wherever it is run from.
#pragma once

#include <string>
#include <string_view>

struct ReportedPlaces {
  // Absolute paths, each empty where the report names none (a dry run names
  // no log).
  std::string ship_file;
  std::string hull_file;
  std::string log_file;
};

ReportedPlaces PlacesOfReport(std::string_view report_text);

// The directory that holds `path`, with its separator at the end: a directory
// to which a file name is appended directly. Empty for a bare name.
std::string DirectoryPartOf(const std::string& path);
