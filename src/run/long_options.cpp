#include "run/long_options.h"

#include <algorithm>
#include <array>

#include "run/messages.h"

namespace {

constexpr std::string_view kReportOption = "--report";
constexpr std::string_view kUndoOption = "--undo";
constexpr std::string_view kReportDirOption = "--report-dir";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kBreakFreeOption = "--break-free";
constexpr std::string_view kPictureOption = "--picture";
constexpr std::string_view kFromReportOption = "--from-report";
constexpr std::string_view kPlayerOption = "--player";

// Every long option, without its dashes.
constexpr std::array<std::string_view, 15> kLongOptions = {
    "help",   "version",       "dry-run",     "quiet",      "report",
    "undo",   "no-one-engine", "tow-cloaked", "break-free", "no-wait",
    "strict", "report-dir",    "picture",     "player",     "from-report",
};

bool IsLongOption(const std::string& parameter) { return parameter.rfind("--", 0) == 0; }

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

void Refuse(LongOptions& options, std::string rule) {
  if (options.refusal.empty()) options.refusal = std::move(rule);
}

// An empty name (an unset shell variable) names no file, a name that starts
// with "--" is an option that lost its file's name ("--report --dry-run"),
// and of two names for one option one would be lost: each is refused. A file
// whose name starts with "--" is reached as "./--name".
void TakeFileName(std::string_view option, const std::string& name, std::string& slot,
                  LongOptions& options) {
  const std::string opt(option);
  const char* what = option == kReportDirOption ? "directory" : "file";
  if (name.empty()) {
    Refuse(options, opt + " was given an empty " + what + " name");
  } else if (IsLongOption(name)) {
    Refuse(options, opt + " takes " + Quoted(name) + " for its " + what +
                        ", which is an option; a " + what + " of that name is reached as ./" +
                        name);
  } else if (!slot.empty()) {
    Refuse(options, opt + " is given twice");
  } else {
    slot = name;
  }
}

// "--option NAME" or "--option=NAME" at `i`, which moves past NAME; false for
// another parameter.
bool TakeOptionWithFile(const std::vector<std::string>& parameters, size_t& i,
                        std::string_view option, std::string& slot, LongOptions& options) {
  const std::string& parameter = parameters[i];
  if (parameter == option) {
    if (i + 1 < parameters.size()) {
      TakeFileName(option, parameters[++i], slot, options);
    } else {
      const bool dir = option == kReportDirOption;
      const std::string opt(option);
      const std::string value = dir ? "DIR" : "FILE";
      Refuse(options, opt + (dir ? " needs a directory: " : " needs a file name: ") + opt + " " +
                          value + " or " + opt + "=" + value);
    }
    return true;
  }
  if (parameter.size() > option.size() && parameter.compare(0, option.size(), option) == 0 &&
      parameter[option.size()] == '=') {
    TakeFileName(option, parameter.substr(option.size() + 1), slot, options);
    return true;
  }
  return false;
}

// "--break-free=N" at `i`, with `before` parameters left of it.
bool TakeBreakFree(const std::string& parameter, size_t before, LongOptions& options) {
  const std::string_view option = kBreakFreeOption;
  if (parameter.compare(0, option.size(), option) != 0) return false;
  const std::string_view rest = std::string_view(parameter).substr(option.size());
  if (rest.empty()) {
    Refuse(options, "--break-free needs its mode: --break-free=N, N from 0 to 6");
    return true;
  }
  if (rest[0] != '=') return false;  // another option, which it only begins
  if (rest.size() != 2 || rest[1] < '0' || rest[1] > '6') {
    Refuse(options, Quoted(parameter) + ": --break-free takes a mode from 0 to 6");
    return true;
  }
  // Of two, the leftmost wins, as between two /bfX.
  if (options.break_free < 0) {
    options.break_free = static_cast<int16_t>(rest[1] - '0');
    options.break_free_after = before;
  }
  return true;
}

// The option that one without a value names, or "--name=VALUE" of it.
bool TakeFlag(const std::string& parameter, std::string_view name, bool& flag,
              LongOptions& options) {
  const std::string option = "--" + std::string(name);
  if (parameter == option) {
    flag = true;
    return true;
  }
  if (parameter.rfind(option + "=", 0) == 0) {
    Refuse(options, Quoted(parameter) + ": " + option + " takes no value");
    return true;
  }
  return false;
}

// "--player N" or "--player=N" at `i`, N from 1 to 11, which moves past N.
bool TakePlayer(const std::vector<std::string>& parameters, size_t& i, LongOptions& options) {
  std::string slot;
  LongOptions taken;
  if (!TakeOptionWithFile(parameters, i, kPlayerOption, slot, taken)) return false;
  const std::string rule = "--player takes a player from 1 to 11";
  if (!taken.refusal.empty()) {
    Refuse(options, rule);
  } else if (options.player != 0) {
    Refuse(options, "--player is given twice");
  } else {
    int number = 0;
    for (char c : slot)
      number = c >= '0' && c <= '9' && number <= 11 ? number * 10 + (c - '0') : 99;
    if (number < 1 || number > 11) {
      Refuse(options, Quoted(slot) + ": " + rule);
    } else {
      options.player = static_cast<int16_t>(number);
    }
  }
  return true;
}

}  // namespace

// How many single edits (a letter added, dropped, changed, or two side by
// side swapped) make `a` into `b`.
size_t SpellingDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string NearestLongOption(std::string_view typed) {
  const size_t equals = typed.find('=');
  const std::string name = ToLowerAscii(std::string(typed.substr(0, equals)));
  const std::string value =
      equals == std::string_view::npos ? std::string() : std::string(typed.substr(equals));
  // The DOS switches under a long option's dashes.
  if (name == "no1") return "--no-one-engine";
  if (name == "tcs") return "--tow-cloaked";
  if (name.size() == 3 && name[0] == 'b' && name[1] == 'f' && name[2] >= '0' && name[2] <= '6') {
    return "--break-free=" + name.substr(2);
  }
  std::string_view best;
  size_t best_distance = 0;
  for (std::string_view option : kLongOptions) {
    const size_t distance = SpellingDistance(name, option);
    if (best.empty() || distance < best_distance) {
      best = option;
      best_distance = distance;
    }
  }
  // Close: a slip or two, never most of the word.
  const size_t allowed = std::min<size_t>(2, std::max<size_t>(1, best.size() / 3));
  if (best.empty() || best_distance > allowed) return {};
  return "--" + std::string(best) + value;
}

std::vector<std::string> TakeLongOptions(const std::vector<std::string>& parameters,
                                         LongOptions& options) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    if (parameter == kEndOfOptions) {
      // Every parameter after it is a directory, even one that starts with
      // '-' or '/'.
      options.directories_from = rest.size();
      rest.insert(rest.end(), parameters.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  parameters.end());
      break;
    }
    if (!IsLongOption(parameter)) {
      rest.push_back(parameter);
    } else if (TakeFlag(parameter, "help", options.help, options) ||
               TakeFlag(parameter, "version", options.version, options) ||
               TakeFlag(parameter, "dry-run", options.dry_run, options) ||
               TakeFlag(parameter, "quiet", options.quiet, options) ||
               TakeFlag(parameter, "no-wait", options.no_wait, options) ||
               TakeFlag(parameter, "strict", options.strict, options) ||
               TakeFlag(parameter, "no-one-engine", options.no_one_engine, options) ||
               TakeFlag(parameter, "tow-cloaked", options.tow_cloaked, options) ||
               TakeBreakFree(parameter, rest.size(), options) ||
               TakeOptionWithFile(parameters, i, kReportOption, options.report, options) ||
               TakeOptionWithFile(parameters, i, kUndoOption, options.undo, options) ||
               TakeOptionWithFile(parameters, i, kReportDirOption, options.report_dir, options) ||
               TakeOptionWithFile(parameters, i, kPictureOption, options.picture, options) ||
               TakeOptionWithFile(parameters, i, kFromReportOption, options.from_report, options) ||
               TakePlayer(parameters, i, options)) {
      continue;
    } else {
      const std::string nearest = NearestLongOption(std::string_view(parameter).substr(2));
      Refuse(options, "unknown option " + Quoted(parameter) +
                          (nearest.empty() ? "; skyhaul --help lists the options"
                                           : "; did you mean " + nearest + "?"));
    }
  }
  return rest;
}
