// The options beyond the DOS command line, all of them starting with "--",
// and the DOS switches that three of them stand for. One table holds them;
// the parsing, the suggestion for a mistyped option and --help all read it,
// so that an option is added by an entry there (with the setting it fills,
// and where that setting is used). The long options are taken out of the
// parameters before the switches and directories are read, so they mix
// freely with those, and are not counted among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "run/settings.h"

// What an option takes, and so how it is read and how it is refused.
enum class OptionKind : uint8_t {
  kFlag,       // "--name": sets `flag` to `flag_value`; "--name=VALUE" is refused
  kFile,       // "--name FILE" or "--name=FILE", into `text`, once
  kDirectory,  // "--name DIR" or "--name=DIR", into `text`, once
  kMode,       // "--name=N", N from 0 to 6, into `number`; of two, the leftmost
  kPlayer,     // "--name N" or "--name=N", N from 1 to 11, into `number`, once
  kHelp,       // asks for --help's text
  kVersion,    // asks for the version
};

struct LongOption {
  std::string_view name{};  // without its dashes
  OptionKind kind = OptionKind::kFlag;
  // What --help names its value by ("FILE", "N"); empty for none.
  std::string_view value_name{};
  // What --help says of it; a '\n' goes on in a line of its own.
  std::string_view help{};
  // The setting it fills, by its kind; a flag sets `flag` to `flag_value`
  // (false for a setting it turns off, as --no-one-engine does).
  bool Settings::*flag = nullptr;
  bool flag_value = true;
  std::string Settings::*text = nullptr;
  int16_t Settings::*number = nullptr;
  // The DOS switch it stands for, without its '/' or '-' ("no1"; "bf" for
  // "/bfX", of kind kMode), and what --help says of that; empty for none.
  std::string_view dos_switch{};
  std::string_view dos_help{};
};

// Every long option, in the order --help lists them.
extern const std::span<const LongOption> kLongOptions;

struct LongOptions {
  // What the long options set, the rest as by default.
  Settings settings;
  bool help = false;     // --help
  bool version = false;  // --version
  // How many of the other parameters stand left of the first mode given, as
  // --break-free=N: of it and a /bfX, the leftmost wins. kNone for none.
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();
  size_t mode_after = kNone;
  // How many of the other parameters stand left of "--", after which every
  // parameter is a directory; all of them where there is none.
  size_t directories_from = kNone;
  // The end of the run where a "--" parameter was refused (an option the
  // program does not have, a file option without its file, a mode out of
  // range), with the rule that refused the first (CommandLineRefusal); ok
  // when none was.
  Status refusal;
};

// The end of a run that shows the usage screen: -1 (exit code 255), and for
// standard error `rule`, the rule that refused the command line, after
// "command line refused: "; nothing there where `rule` is empty (the screen
// was asked for).
Status CommandLineRefusal(std::string_view rule);

// The parameters that are left once every long option is taken out of them.
std::vector<std::string> TakeLongOptions(const std::vector<std::string>& parameters,
                                         LongOptions& options);

// The option whose DOS switch `lowered` (a parameter in lower case) is, its
// setting set in `settings`; null where it is none.
const LongOption* TakeDosSwitch(std::string_view lowered, Settings& settings);

// How many single edits (a letter added, dropped, changed, or two side by
// side swapped) make `a` into `b`.
size_t SpellingDistance(std::string_view a, std::string_view b);

// The long option (with "--") that `typed`, a mistyped one without its
// dashes and any "=VALUE", most likely meant, with that value: close in
// spelling, in any case, or a DOS switch under a long option's dashes
// ("no1", "bf4"); empty when none is close.
std::string NearestLongOption(std::string_view typed);
