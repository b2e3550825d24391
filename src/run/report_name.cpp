/*
 * Spells the path of a report from a directory, a start time and a suffix, and finds a suffix that
 * is free. NameReportInDirectory asks about each path from suffix 1 up; CommitReportUnderFreeName
 * later tries the chosen path itself and goes on from there while it proves to be taken. Both stop
 * at kMostReportSuffixes, so neither search runs without end.
 */
#include "run/report_name.h"

#include <string>
#include <utility>

#include "files/exit_codes.h"

namespace {

// `value` in `width` digits at least, zeros in front.
std::string Digits(int value, int width) {
  // Pads but doesn't cut: 987 in width 4 gives "0987", and 12345 would keep its five digits. A
  // negative value counts as 0, so no minus sign gets into the name.
  std::string text = std::to_string(value < 0 ? 0 : value);
  if (text.size() < static_cast<size_t>(width)) {
    text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  }
  return text;
}

}  // namespace

std::string ReportNameInDirectory(std::string dir, const LocalDateTime& started, int suffix) {
  // Built by appending: a chain of + lets GCC's optimizer see overlaps that
  // cannot happen and warn of them.
  std::string name = std::move(dir);
  // An empty `dir` gets no slash, which would move a relative name to the root.
  if (!name.empty() && name.back() != '/' && name.back() != '\\') name += '/';
  name += "skyhaul-";
  name += Digits(started.year, 4);
  name += Digits(started.month, 2);
  name += Digits(started.day, 2);
  name += '-';
  name += Digits(started.hour, 2);
  name += Digits(started.minute, 2);
  name += Digits(started.second, 2);
  if (suffix > 1) {
    name += '-';
    name += std::to_string(suffix);
  }
  name += ".jsonl";
  return name;
}

Result<ReportName> NameReportInDirectory(FileNames& names, const std::string& dir,
                                         const LocalDateTime& started) {
  for (int suffix = 1; suffix <= kMostReportSuffixes; ++suffix) {
    std::string name = ReportNameInDirectory(dir, started, suffix);
    if (!names.EntryExists(name)) return {{std::move(name), suffix}, {}};
  }
  return {{}, RunFailure(kWriteReportFile, EveryReportNameTaken(dir, started))};
}

Status CommitReportUnderFreeName(NewVersions& versions, FileHandle report, const std::string& dir,
                                 const LocalDateTime& started, ReportName& name) {
  for (;;) {
    Status put = versions.CommitAsNewFile(report, name.path);
    // Only kTaken leads to another try; success and other failures go back as they are.
    if (put.problem != FileProblem::kTaken || name.suffix >= kMostReportSuffixes) return put;
    ++name.suffix;
    name.path = ReportNameInDirectory(dir, started, name.suffix);
  }
}

std::string EveryReportNameTaken(const std::string& dir, const LocalDateTime& started) {
  return "cannot write the report: " + ReportNameInDirectory(dir, started, 1) +
         ": it and every name with a suffix up to -" + std::to_string(kMostReportSuffixes) +
         " are taken";
}
