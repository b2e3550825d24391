#include "run/long_options.h"

#include <algorithm>

#include "files/exit_codes.h"
#include "run/messages.h"

namespace {

// Of the mode a DOS switch or a long option gives, the highest.
constexpr char kHighestMode = '6';

constexpr LongOption kTable[] = {
    {.name = "no-one-engine",
     .help = "as /no1",
     .flag = &Settings::OneEngineTow,
     .flag_value = false,
     .dos_switch = "no1",
     .dos_help = "OneEngineTow off: a ship with a one-engine hull may not tow"},
    {.name = "tow-cloaked",
     .help = "as /tcs",
     .flag = &Settings::TowCloakedShips,
     .dos_switch = "tcs",
     .dos_help = "TowCloakedShips on: foreign cloaked ships may be towed"},
    {.name = "break-free",
     .kind = OptionKind::kMode,
     .value_name = "N",
     .help = "as /bfN, N from 0 to 6",
     .number = &Settings::BreakFreeMode,
     .dos_switch = "bf",
     .dos_help = "break-free mode X, 0 to 6: 1-3 TimHost, 4 PHost 2, 5 PHost 3"},
    {.name = "dry-run",
     .help = "show the decisions; write neither ship.hst nor Skyhaul.log",
     .flag = &Settings::dry_run},
    {.name = "report",
     .kind = OptionKind::kFile,
     .value_name = "FILE",
     .help = "write the run as JSON Lines to FILE ('-': standard output)",
     .text = &Settings::report_file},
    {.name = "report-dir",
     .kind = OptionKind::kDirectory,
     .value_name = "DIR",
     .help = "write the report into DIR, named by the run's start",
     .text = &Settings::report_dir},
    {.name = "undo",
     .kind = OptionKind::kFile,
     .value_name = "REPORT",
     .help = "take back the run that wrote REPORT",
     .text = &Settings::undo_report},
    {.name = "picture",
     .kind = OptionKind::kFile,
     .value_name = "PAGE",
     .help = "write a page of the run for a browser to PAGE",
     .text = &Settings::picture_file},
    {.name = "player",
     .kind = OptionKind::kPlayer,
     .value_name = "N",
     .help = "with --picture: player N's decisions alone, N from 1 to 11",
     .number = &Settings::player},
    {.name = "from-report",
     .kind = OptionKind::kFile,
     .value_name = "REPORT",
     .help = "with --picture: the page of REPORT's run, without a run",
     .text = &Settings::from_report},
    {.name = "quiet",
     .help = "nothing on the screen unless the run fails",
     .flag = &Settings::quiet},
    {.name = "no-wait", .help = "no key wait after a failure", .flag = &Settings::no_wait},
    {.name = "strict",
     .help = "refuse the run where a warning would be given",
     .flag = &Settings::strict},
    {.name = "version", .kind = OptionKind::kVersion, .help = "print the version and exit"},
    {.name = "help", .kind = OptionKind::kHelp, .help = "print this help and exit"},
};

// An entry has the setting its kind fills, and no other; a DOS switch is a
// flag or a mode; no two entries share a name.
constexpr bool IsComplete(const LongOption& option) {
  const bool flag = option.flag != nullptr;
  const bool text = option.text != nullptr;
  const bool number = option.number != nullptr;
  const bool dos = option.dos_switch.empty() == option.dos_help.empty() &&
                   (option.dos_switch.empty() || option.kind == OptionKind::kFlag ||
                    option.kind == OptionKind::kMode);
  switch (option.kind) {
    case OptionKind::kFlag: return dos && flag && !text && !number;
    case OptionKind::kFile:
    case OptionKind::kDirectory: return dos && !flag && text && !number;
    case OptionKind::kMode:
    case OptionKind::kPlayer: return dos && !flag && !text && number;
    case OptionKind::kHelp:
    case OptionKind::kVersion: return dos && !flag && !text && !number;
  }
  return false;
}

constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (kTable[i].name.empty() || kTable[i].name.find('=') != std::string_view::npos) return false;
    for (size_t j = 0; j < i; ++j) {
      if (kTable[i].name == kTable[j].name) return false;
    }
  }
  return true;
}

static_assert(std::ranges::all_of(kTable, IsComplete));
static_assert(NamesAreUnique());

constexpr std::string_view kEndOfOptions = "--";

bool IsLongOption(std::string_view parameter) { return parameter.starts_with("--"); }

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The first rule that refuses the line is the one shown.
void Refuse(LongOptions& options, std::string_view rule) {
  if (options.refusal.ok()) options.refusal = CommandLineRefusal(rule);
}

// The value of an option that takes one, at `i` ("--name" and the next
// parameter, which `i` moves to) or after its '=' (`equals`); false where
// "--name" is the last parameter.
bool TakeValue(const std::vector<std::string>& parameters, size_t& i, size_t equals,
               std::string_view& value) {
  const std::string& parameter = parameters[i];
  if (equals != std::string::npos) {
    value = std::string_view(parameter).substr(equals + 1);
    return true;
  }
  if (i + 1 >= parameters.size()) return false;
  value = parameters[++i];
  return true;
}

// An empty name (an unset shell variable) names no file, a name that starts
// with "--" is an option that lost its file's name ("--report --dry-run"),
// and of two names for one option one would be lost: each is refused. A file
// whose name starts with "--" is reached as "./--name".
void TakeFileName(const LongOption& option, const std::vector<std::string>& parameters, size_t& i,
                  size_t equals, LongOptions& options) {
  const std::string opt = "--" + std::string(option.name);
  const bool dir = option.kind == OptionKind::kDirectory;
  const char* what = dir ? "directory" : "file";
  std::string_view name;
  if (!TakeValue(parameters, i, equals, name)) {
    const std::string value = dir ? "DIR" : "FILE";
    Refuse(options, opt + (dir ? " needs a directory: " : " needs a file name: ") + opt + " " +
                        value + " or " + opt + "=" + value);
    return;
  }
  std::string& slot = options.settings.*option.text;
  if (name.empty()) {
    Refuse(options, opt + " was given an empty " + what + " name");
  } else if (IsLongOption(name)) {
    Refuse(options, opt + " takes " + Quoted(name) + " for its " + what +
                        ", which is an option; a " + what + " of that name is reached as ./" +
                        std::string(name));
  } else if (!slot.empty()) {
    Refuse(options, opt + " is given twice");
  } else {
    slot = name;
  }
}

// "--name=N", with `before` parameters left of it.
void TakeMode(const LongOption& option, std::string_view parameter, size_t equals, size_t before,
              LongOptions& options) {
  const std::string opt = "--" + std::string(option.name);
  if (equals == std::string::npos) {
    Refuse(options, opt + " needs its mode: " + opt + "=N, N from 0 to 6");
    return;
  }
  const std::string_view mode = parameter.substr(equals + 1);
  if (mode.size() != 1 || mode[0] < '0' || mode[0] > kHighestMode) {
    Refuse(options, Quoted(parameter) + ": " + opt + " takes a mode from 0 to 6");
    return;
  }
  // Of two, the leftmost wins, as between two /bfX.
  if (options.mode_after == LongOptions::kNone) {
    options.settings.*option.number = static_cast<int16_t>(mode[0] - '0');
    options.mode_after = before;
  }
}

// "--name N" or "--name=N", N from 1 to 11.
void TakePlayer(const LongOption& option, const std::vector<std::string>& parameters, size_t& i,
                size_t equals, LongOptions& options) {
  const std::string rule = "--" + std::string(option.name) + " takes a player from 1 to 11";
  std::string_view value;
  int16_t& slot = options.settings.*option.number;
  if (!TakeValue(parameters, i, equals, value) || value.empty() || IsLongOption(value)) {
    Refuse(options, rule);
  } else if (slot != 0) {
    Refuse(options, "--" + std::string(option.name) + " is given twice");
  } else {
    int number = 0;
    for (char c : value)
      number = c >= '0' && c <= '9' && number <= 11 ? number * 10 + (c - '0') : 99;
    if (number < 1 || number > 11) {
      Refuse(options, Quoted(value) + ": " + rule);
    } else {
      slot = static_cast<int16_t>(number);
    }
  }
}

// The option at `i`, taken by its kind; `before` parameters stand left of it.
void TakeOption(const LongOption& option, const std::vector<std::string>& parameters, size_t& i,
                size_t equals, size_t before, LongOptions& options) {
  const std::string& parameter = parameters[i];
  switch (option.kind) {
    case OptionKind::kFile:
    case OptionKind::kDirectory: TakeFileName(option, parameters, i, equals, options); return;
    case OptionKind::kMode: TakeMode(option, parameter, equals, before, options); return;
    case OptionKind::kPlayer: TakePlayer(option, parameters, i, equals, options); return;
    case OptionKind::kFlag:
    case OptionKind::kHelp:
    case OptionKind::kVersion: break;
  }
  if (equals != std::string::npos) {
    Refuse(options, Quoted(parameter) + ": --" + std::string(option.name) + " takes no value");
  } else if (option.kind == OptionKind::kHelp) {
    options.help = true;
  } else if (option.kind == OptionKind::kVersion) {
    options.version = true;
  } else {
    options.settings.*option.flag = option.flag_value;
  }
}

// The option named `name` (without its dashes); null for none.
const LongOption* OptionNamed(std::string_view name) {
  for (const LongOption& option : kTable) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The mode of a DOS switch of kind kMode after its name ("4" of "bf4"), or
// -1 where `text` is not that switch with a mode.
int ModeOf(const LongOption& option, std::string_view text) {
  if (text.size() != option.dos_switch.size() + 1 || !text.starts_with(option.dos_switch)) {
    return -1;
  }
  const char mode = text.back();
  return mode >= '0' && mode <= kHighestMode ? mode - '0' : -1;
}

}  // namespace

const std::span<const LongOption> kLongOptions = kTable;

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
  for (const LongOption& option : kTable) {
    if (option.dos_switch.empty()) continue;
    std::string long_form = "--" + std::string(option.name);
    if (option.kind != OptionKind::kMode && name == option.dos_switch) return long_form;
    if (option.kind == OptionKind::kMode && ModeOf(option, name) >= 0) {
      return long_form + "=" + name.back();
    }
  }
  std::string_view best;
  size_t best_distance = 0;
  for (const LongOption& option : kTable) {
    const size_t distance = SpellingDistance(name, option.name);
    if (best.empty() || distance < best_distance) {
      best = option.name;
      best_distance = distance;
    }
  }
  // Close: a slip or two, never most of the word.
  const size_t allowed = std::min<size_t>(2, std::max<size_t>(1, best.size() / 3));
  if (best.empty() || best_distance > allowed) return {};
  return "--" + std::string(best) + value;
}

const LongOption* TakeDosSwitch(std::string_view lowered, Settings& settings) {
  if (lowered.empty() || (lowered[0] != '/' && lowered[0] != '-')) return nullptr;
  const std::string_view body = lowered.substr(1);
  for (const LongOption& option : kTable) {
    if (option.dos_switch.empty()) continue;
    if (option.kind == OptionKind::kMode) {
      const int mode = ModeOf(option, body);
      if (mode < 0) continue;
      settings.*option.number = static_cast<int16_t>(mode);
      return &option;
    }
    if (body == option.dos_switch) {
      settings.*option.flag = option.flag_value;
      return &option;
    }
  }
  return nullptr;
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
      continue;
    }
    const size_t equals = parameter.find('=');
    const LongOption* option = OptionNamed(std::string_view(parameter).substr(2, equals - 2));
    if (option != nullptr) {
      TakeOption(*option, parameters, i, equals, rest.size(), options);
      continue;
    }
    const std::string nearest = NearestLongOption(std::string_view(parameter).substr(2));
    Refuse(options, "unknown option " + Quoted(parameter) +
                        (nearest.empty() ? "; skyhaul --help lists the options"
                                         : "; did you mean " + nearest + "?"));
  }
  return rest;
}

Status CommandLineRefusal(std::string_view rule) {
  return RunFailure(kShowedUsage, rule.empty() ? "" : "command line refused: " + std::string(rule));
}
