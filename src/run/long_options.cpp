#include "run/long_options.h"

#include <string_view>

namespace {

constexpr std::string_view kReportOption = "--report";

bool IsLongOption(const std::string& parameter) { return parameter.rfind("--", 0) == 0; }

// An empty name (an unset shell variable) names no file, a name that starts
// with "--" is an option that lost its report name ("--report --dry-run"),
// and of two reports one would be lost: each is refused. A file whose name
// starts with "--" is reached as "./--name".
void TakeReportName(const std::string& name, LongOptions& options) {
  if (name.empty() || IsLongOption(name) || !options.report.empty()) {
    options.unknown = true;
    return;
  }
  options.report = name;
}

}  // namespace

std::vector<std::string> TakeLongOptions(const std::vector<std::string>& parameters,
                                         LongOptions& options) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    if (!IsLongOption(parameter)) {
      rest.push_back(parameter);
    } else if (parameter == "--help") {
      options.help = true;
    } else if (parameter == "--version") {
      options.version = true;
    } else if (parameter == "--dry-run") {
      options.dry_run = true;
    } else if (parameter == kReportOption && i + 1 < parameters.size()) {
      TakeReportName(parameters[++i], options);
    } else if (parameter.rfind(std::string(kReportOption) + "=", 0) == 0) {
      TakeReportName(parameter.substr(kReportOption.size() + 1), options);
    } else {
      options.unknown = true;
    }
  }
  return rest;
}
