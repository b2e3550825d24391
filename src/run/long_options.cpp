#include "run/long_options.h"

#include <string_view>

namespace {

constexpr std::string_view kReportOption = "--report";
constexpr std::string_view kUndoOption = "--undo";

bool IsLongOption(const std::string& parameter) { return parameter.rfind("--", 0) == 0; }

// An empty name (an unset shell variable) names no file, a name that starts
// with "--" is an option that lost its file's name ("--report --dry-run"),
// and of two names for one option one would be lost: each is refused. A file
// whose name starts with "--" is reached as "./--name".
void TakeFileName(const std::string& name, std::string& slot, LongOptions& options) {
  if (name.empty() || IsLongOption(name) || !slot.empty()) {
    options.unknown = true;
    return;
  }
  slot = name;
}

// "--option NAME" or "--option=NAME" at `i`, which moves past NAME; false for
// another parameter.
bool TakeOptionWithFile(const std::vector<std::string>& parameters, size_t& i,
                        std::string_view option, std::string& slot, LongOptions& options) {
  const std::string& parameter = parameters[i];
  if (parameter == option && i + 1 < parameters.size()) {
    TakeFileName(parameters[++i], slot, options);
    return true;
  }
  if (parameter.size() > option.size() && parameter.compare(0, option.size(), option) == 0 &&
      parameter[option.size()] == '=') {
    TakeFileName(parameter.substr(option.size() + 1), slot, options);
    return true;
  }
  return false;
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
    } else if (TakeOptionWithFile(parameters, i, kReportOption, options.report, options) ||
               TakeOptionWithFile(parameters, i, kUndoOption, options.undo, options)) {
      continue;
    } else {
      options.unknown = true;
    }
  }
  return rest;
}
