#include "run/report_name.h"

#include <string>
#include <utility>

namespace {

// `value` in `width` digits at least, zeros in front.
std::string Digits(int value, int width) {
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

RunStatus NameReportInDirectory(RunState& state) {
  Settings& settings = state.settings;
  for (int suffix = 1; suffix <= kMostReportSuffixes; ++suffix) {
    const std::string name = ReportNameInDirectory(settings.report_dir, state.started, suffix);
    if (!state.platform.names->EntryExists(name)) {
      settings.report_file = name;
      state.report_suffix = suffix;
      return {};
    }
  }
  return {kWriteReportFile, EveryReportNameTaken(state)};
}

Status CommitReportUnderFreeName(RunState& state) {
  Settings& settings = state.settings;
  for (;;) {
    Status put = state.platform.versions->CommitAsNewFile(state.new_report, settings.report_file);
    if (put.problem != FileProblem::kTaken || state.report_suffix >= kMostReportSuffixes) {
      return put;
    }
    ++state.report_suffix;
    settings.report_file =
        ReportNameInDirectory(settings.report_dir, state.started, state.report_suffix);
  }
}

std::string EveryReportNameTaken(const RunState& state) {
  return "cannot write the report: " +
         ReportNameInDirectory(state.settings.report_dir, state.started, 1) +
         ": it and every name with a suffix up to -" + std::to_string(kMostReportSuffixes) +
         " are taken";
}
