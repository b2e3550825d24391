#include "run/long_options.h"

#include <string_view>

namespace {

constexpr std::string_view kReportOption = "--report";

bool IsLongOption(const std::string& parameter) { return parameter.rfind("--", 0) == 0; }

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
    } else if (parameter == kReportOption && i + 1 < parameters.size() &&
               !parameters[i + 1].empty()) {
      // An empty name, such as an unset shell variable, names no file.
      options.report = parameters[++i];
    } else if (parameter.rfind(std::string(kReportOption) + "=", 0) == 0 &&
               parameter.size() > kReportOption.size() + 1) {
      options.report = parameter.substr(kReportOption.size() + 1);
    } else {
      options.unknown = true;
    }
  }
  return rest;
}
