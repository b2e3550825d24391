#include "run/command_line.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "run/diagnostics.h"
#include "run/long_options.h"
#include "run/messages.h"

namespace {

// On this platform '/' separates directories as '\' does.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A colon counts as an ending because "c:" means the current directory of that drive, while "c:\"
// would be its root. Empty text is tested first, since back() needs a character.
bool EndsInSeparatorOrColon(const std::string& text) {
  return !text.empty() && (IsSeparator(text.back()) || text.back() == ':');
}

// A question mark counts anywhere in the parameter, so "/?" is found too; "-h" has to be in lower
// case.
bool IsHelpRequest(const std::string& parameter) {
  return parameter.find('?') != std::string::npos || parameter == "-h";
}

bool IsSwitchPrefix(char c) { return c == '/' || c == '-'; }

// The game directory when none was given: the parent of the match directory.
std::string ParentDirectory(const std::string& s) {
  // Expects a directory that is empty or already ends in a separator or colon, as ParseCommandLine
  // leaves it; the tests below look at the characters before that ending.
  const size_t n = s.size();
  if (n == 0) return "..\\";
  // A bare drive: "c:" gives "c:..\".
  if (n == 2 && s[1] == ':') return s + "..\\";
  // Going up from "..\" means adding a level, "..\..\"; cutting off the last part would go down
  // instead.
  if (n > 2 && s[n - 2] == '.' && s[n - 3] == '.') return s + "..\\";
  // A root has no parent and stands for itself: "\" or "c:\".
  if ((n == 1 && IsSeparator(s[0])) || (n == 3 && s[1] == ':')) return s;
  if (n >= 2 && s[n - 2] == '.' && (n == 2 || s[n - 3] == ':' || IsSeparator(s[n - 3]))) {
    // A closing "." is replaced, not kept: "a\.\" gives "a\..\", and ".\" gives "..\".
    return s.substr(0, n - 2) + "..\\";
  }
  // Drops the closing separator, then the last name: "games\game1\" gives "games\". A single name
  // such as "game1\" leaves an empty text, the current directory.
  std::string parent = s.substr(0, n - 1);
  while (!parent.empty() && !EndsInSeparatorOrColon(parent)) parent.pop_back();
  return parent;
}

// The typed parameters, each quoted: "'a' 'b' '/tcs'".
std::string QuotedList(const std::vector<std::string>& parameters) {
  std::string list;
  for (const std::string& parameter : parameters) {
    if (!list.empty()) list += ' ';
    list += "'" + parameter + "'";
  }
  return list;
}

// Counts up to ten are written as words and larger ones as digits: 4 gives "four", 11 gives "11".
std::string CountText(size_t count) {
  static constexpr const char* kNames[] = {"no",  "one",   "two",   "three", "four", "five",
                                           "six", "seven", "eight", "nine",  "ten"};
  return count < std::size(kNames) ? kNames[count] : std::to_string(count);
}

// The length of the character that starts at `at`: its UTF-8 sequence, or
// one for a byte that starts none, which counts as a character of its own.
size_t CharacterLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 1;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 1;
  }
  if (at + length > text.size()) return 1;
  if (byte(at + 1) < low || byte(at + 1) > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 1;
  }
  return length;
}

// How many characters `text` holds, as a host reads its name.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += CharacterLength(text, at)) ++count;
  return count;
}

// A directory too long to be taken, quoted by its start, which ends between
// two characters.
std::string TooLong(const char* which, const std::string& dir) {
  constexpr size_t kQuoted = 40;
  size_t end = 0;
  for (size_t count = 0; count < kQuoted && end < dir.size(); ++count) {
    end += CharacterLength(dir, end);
  }
  const std::string start = end < dir.size() ? dir.substr(0, end) + "..." : dir;
  return std::string(which) + " has " + std::to_string(CharacterCount(dir)) +
         " characters, more than the " + std::to_string(kMaxDirectoryLength) + " taken: '" + start +
         "'";
}

// The rules of --picture, --player and --from-report; empty where none
// refuses the line. A page from a report is made of that file alone, so
// nothing else a run reads or writes may be named beside it.
std::string PictureOptionsRefusal(const LongOptions& options,
                                  const std::vector<std::string>& parameters) {
  const Settings& taken = options.settings;
  if (taken.picture_file.empty()) {
    if (!taken.from_report.empty()) return "--from-report makes a page: it needs --picture PAGE";
    if (taken.player != 0)
      return "--player chooses whose page --picture makes: it needs --picture PAGE";
    return {};
  }
  if (!taken.undo_report.empty()) {
    return "--undo makes no page: --undo and --picture do not go together";
  }
  if (taken.picture_file == taken.report_file) {
    return "--picture and --report name the same file: " + QuotedList({taken.picture_file});
  }
  if (taken.from_report.empty()) return {};
  if (!parameters.empty()) {
    return "--from-report makes the page from the report alone, and takes no switches or "
           "directories: " +
           QuotedList(parameters);
  }
  if (!taken.report_file.empty() || !taken.report_dir.empty() || taken.dry_run ||
      !taken.OneEngineTow || taken.TowCloakedShips || options.mode_after != LongOptions::kNone) {
    return "--from-report runs nothing: --report, --report-dir, --dry-run, --no-one-engine, "
           "--tow-cloaked and --break-free do not go with it";
  }
  return {};
}

CommandLine Refused(std::string_view rule) {
  CommandLine line;
  line.action = CommandLineAction::kShowUsage;
  line.refusal = CommandLineRefusal(rule);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(Settings& settings, FileNames& names,
                             const std::vector<std::string>& typed) {
  LongOptions options;
  const std::vector<std::string> parameters = TakeLongOptions(typed, options);
  CommandLine line;
  // --help wins over everything else on the line; a '?' asks for the usage
  // screen, and gets it without a word more.
  if (options.help) {
    line.action = CommandLineAction::kShowHelp;
    return line;
  }
  const size_t directories_from = std::min(options.directories_from, parameters.size());
  for (size_t i = 0; i < directories_from; ++i) {
    if (IsHelpRequest(parameters[i])) return Refused("");
  }
  if (!options.refusal.ok()) {
    line.action = CommandLineAction::kShowUsage;
    line.refusal = std::move(options.refusal);
    return line;
  }
  const Settings& taken = options.settings;
  // An undo writes no report of its own.
  if (!taken.undo_report.empty() && !taken.report_file.empty()) {
    return Refused("--undo writes no report of its own: --undo and --report do not go together");
  }
  if (!taken.undo_report.empty() && !taken.report_dir.empty()) {
    return Refused(
        "--undo writes no report of its own: --undo and --report-dir do not go together");
  }
  if (!taken.report_file.empty() && !taken.report_dir.empty()) {
    return Refused("a run writes one report: --report and --report-dir do not go together");
  }
  const std::string picture_refusal = PictureOptionsRefusal(options, parameters);
  if (!picture_refusal.empty()) return Refused(picture_refusal);
  // The page would take the place of the report it is made of, which may be
  // the only record that takes its run back; by the text of both paths, so
  // that ./r.jsonl and r.jsonl are one file.
  if (!taken.from_report.empty()) {
    if (names.AbsolutePath(taken.picture_file) == names.AbsolutePath(taken.from_report)) {
      std::vector<std::string> named{taken.picture_file};
      if (taken.from_report != taken.picture_file) named.push_back(taken.from_report);
      return Refused("--picture and --from-report name the same file: " + QuotedList(named));
    }
  }
  if (parameters.size() > 3) {
    return Refused(CountText(parameters.size()) + " parameters, and at most three are taken: " +
                   QuotedList(parameters) + "; options that start with -- are not counted");
  }
  if (options.version) {
    line.action = CommandLineAction::kShowVersion;
    return line;
  }
  // The settings of the long options; the DOS switches may change them.
  settings = std::move(options.settings);
  bool dos_no1 = false;
  size_t leftmost_dos_mode = parameters.size();
  const int16_t long_mode = settings.BreakFreeMode;
  for (size_t i = parameters.size(); i-- > 0;) {
    const std::string& parameter = parameters[i];
    // After "--": a directory, whatever it looks like.
    const LongOption* dos_switch =
        i < directories_from ? TakeDosSwitch(ToLowerAscii(parameter), settings) : nullptr;
    if (dos_switch == nullptr) {
      (settings.typed_match_dir.empty() ? settings.typed_match_dir : settings.typed_game_dir) =
          parameter;
      ++line.directory_count;
      if (i < directories_from) line.directories.insert(line.directories.begin(), parameter);
    } else if (dos_switch->kind == OptionKind::kMode) {
      leftmost_dos_mode = i;
    } else if (dos_switch->flag == &Settings::OneEngineTow) {
      dos_no1 = true;
    }
  }
  // Of a mode given both ways, the leftmost wins.
  if (options.mode_after != LongOptions::kNone && options.mode_after <= leftmost_dos_mode) {
    settings.BreakFreeMode = long_mode;
  }
  // The DOS rule: the three parameters must hold /no1 itself.
  if (parameters.size() == 3 && !dos_no1) {
    return Refused("three parameters without /no1: " + QuotedList(parameters) +
                   "; three are taken only when one of them is /no1, and the long forms "
                   "--no-one-engine, --tow-cloaked and --break-free=N are not counted");
  }
  // The directories keep the case they were typed in: the rules that bring
  // them into shape look at no letter's case.
  std::string& match_dir = settings.typed_match_dir;
  std::string& game_dir = settings.typed_game_dir;
  if (!match_dir.empty() && !EndsInSeparatorOrColon(match_dir)) match_dir += "\\";
  const bool game_dir_given = !game_dir.empty();
  if (game_dir_given) {
    if (!EndsInSeparatorOrColon(game_dir)) game_dir += "\\";
  } else {
    game_dir = ParentDirectory(match_dir);
  }
  // A directory cut to fit would name another directory, or glue the file
  // names to its last part: one that does not fit is refused.
  if (CharacterCount(match_dir) > kMaxDirectoryLength) {
    return Refused(TooLong("the match directory", match_dir));
  }
  if (CharacterCount(game_dir) > kMaxDirectoryLength) {
    return Refused(TooLong(
        game_dir_given ? "the game directory" : "the game directory (the match directory's parent)",
        game_dir));
  }
  return line;
}

Status ShowUsage(Console& console, Status end) {
  const std::string name(kProgramName);
  console.WriteLine("");
  console.WriteLine(ProgramCreditLine());
  console.WriteLine(name +
                    " provides a new tow model that sums up the advages of existing models.");
  console.WriteLine("");
  console.WriteLine("Usage: " + name + " [/no1] [/tcs] [/bfX] [[game_directory] match_directory]");
  console.WriteLine("");
  console.WriteLine(name + " can be operated from any directory.");
  console.WriteLine("- If no directory is supplied in the command line, the present directory ");
  console.WriteLine("is supposed to be the match directory.");
  console.WriteLine("- If the game directory is not supplied, it is supposed to be the parent ");
  console.WriteLine("directory of the match directory. Use '.' to point to the current directory.");
  console.WriteLine(
      "All files will be searched for in the match directory first, then in the game");
  console.WriteLine("directory, finally in the current directory.");
  console.WriteLine("'/no1' (or '-no1' or '/NO1' etc.) switches OneEngineTow off.");
  console.WriteLine("'/tcs' switches TowCloakedShips on.");
  // Exactly 80 columns: the cursor wraps to the next row by itself.
  console.Write("'/bfX' allows towed ships to break free. Set X = 1, 2 or 3 for use with TimHost,");
  console.WriteLine(
      "X = 4 for use with PHost 2 and X = 5 for PHost 3. See the doc file for details.");
  console.WriteLine("");
  console.WriteLine("Examples:");
  console.WriteLine("1. If you are currently in the game directory, type " + name +
                    " <match directory>.");
  console.WriteLine(
      "2. If you are currently in the match directory and the game directory with the ");
  console.WriteLine("   remaining files is its parent directory, just type " + name +
                    ", no parameters.");
  console.WriteLine("");
  return end;
}

namespace {

// What --help says of a switch or an option, `shown` as it is typed: its
// text from column 19, or on the next line where `shown` reaches that far;
// a '\n' in `help` goes on in a line of its own.
void WriteHelpEntry(Console& console, std::string_view shown, std::string_view help) {
  constexpr size_t kShownWidth = 16;
  const std::string indent(kShownWidth + 3, ' ');
  std::string line = "  " + std::string(shown);
  if (shown.size() > kShownWidth) {
    console.WriteLine(line);
    line = indent;
  } else {
    line.append(kShownWidth + 1 - shown.size(), ' ');
  }
  for (size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
    console.WriteLine(line + std::string(help.substr(0, end)));
    help.remove_prefix(end + 1);
    line = indent;
  }
  console.WriteLine(line + std::string(help));
}

// A long option as --help shows it: "--report FILE", "--break-free=N".
std::string ShownLongOption(const LongOption& option) {
  std::string shown = "--" + std::string(option.name);
  if (!option.value_name.empty()) {
    shown += option.kind == OptionKind::kMode ? '=' : ' ';
    shown += option.value_name;
  }
  return shown;
}

}  // namespace

void ShowHelp(Console& console) {
  console.WriteLine("Usage: skyhaul [OPTION]... [/no1] [/tcs] [/bfX]");
  console.WriteLine("               [[game_directory] match_directory]");
  console.WriteLine("Settles the tow orders of a VGA Planets game before the host program runs.");
  console.WriteLine("");
  console.WriteLine("The switches of the DOS program (also with '-', in any case):");
  for (const LongOption& option : kLongOptions) {
    if (option.dos_switch.empty()) continue;
    const char* mode = option.kind == OptionKind::kMode ? "X" : "";
    // Appended, not joined with +, which GCC's optimizer takes for an overlap.
    std::string entry = "/";
    entry += option.dos_switch;
    entry += mode;
    WriteHelpEntry(console, entry, option.dos_help);
  }
  WriteHelpEntry(console, "?, /?, -h", "the usage screen of the DOS program (exit code 255)");
  console.WriteLine("");
  console.WriteLine("Long options, not counted among the three parameters:");
  for (const LongOption& option : kLongOptions) {
    WriteHelpEntry(console, ShownLongOption(option), option.help);
  }
  WriteHelpEntry(console, "--",
                 "the end of the options: each parameter after it names a\n"
                 "directory, even one that starts with '-' or '/'");
  console.WriteLine("");
  console.WriteLine("At most three parameters are taken, three only when one is /no1: on a host's");
  console.WriteLine("command line give the switches in their long forms, which are not counted:");
  static constexpr const char* kLastLines[] = {
      "The last directory is the match directory, the one before it the game",
      "directory (by default its parent). The files are searched for in the match",
      "directory, the game directory, then the current directory. A failure ends",
      "with an exit code from 10 to 28 and says why on standard error; a command line",
      "refused ends with 255. Long options are taken only as written in full: an",
      "abbreviation (--dry for --dry-run) is refused.",
  };
  std::string_view example = HostCommandExample();
  for (size_t end = example.find('\n'); !example.empty(); end = example.find('\n')) {
    console.WriteLine(example.substr(0, end));
    example.remove_prefix(end == std::string_view::npos ? example.size() : end + 1);
  }
  for (const char* line : kLastLines) console.WriteLine(line);
  console.WriteLine(std::string("The manual: ") + std::string(DocumentationPlace()) + ".");
}

namespace {

// The switch or long option that a parameter taken as a directory may have
// meant, as a note after the warning; empty for none.
std::string SwitchMeant(const std::string& parameter) {
  const std::string prefix(1, parameter[0]);
  const std::string body = ToLowerAscii(parameter.substr(1));
  for (const LongOption& option : kLongOptions) {
    if (option.kind == OptionKind::kMode && !option.dos_switch.empty() &&
        body.starts_with(option.dos_switch)) {
      return prefix + std::string(option.dos_switch) + " takes 0 to 6";
    }
  }
  for (const LongOption& option : kLongOptions) {
    if (option.kind != OptionKind::kMode && !option.dos_switch.empty() &&
        SpellingDistance(body, option.dos_switch) <= 1) {
      return "did you mean " + prefix + std::string(option.dos_switch) + "?";
    }
  }
  const std::string long_option = NearestLongOption(body);
  return long_option.empty() ? std::string() : "did you mean " + long_option + "?";
}

}  // namespace

std::vector<std::string> SwitchLikeDirectories(FileNames& names,
                                               const std::vector<std::string>& directories) {
  std::vector<std::string> warnings;
  for (const std::string& parameter : directories) {
    const bool switch_like = parameter.size() >= 2 && IsSwitchPrefix(parameter[0]) &&
                             ((parameter[1] >= 'a' && parameter[1] <= 'z') ||
                              (parameter[1] >= 'A' && parameter[1] <= 'Z')) &&
                             parameter.find_first_of("/\\", 1) == std::string::npos;
    if (!switch_like || names.DirectoryExists(parameter)) continue;
    const std::string meant = SwitchMeant(parameter);
    warnings.push_back(
        "'" + parameter + "' is taken as a directory" +
        (meant.empty() ? "; it is no switch, and no such directory exists" : "; " + meant));
  }
  return warnings;
}

std::string SwappedDirectories(FileNames& names, const Settings& settings) {
  if (!names.IsParentDirectory(settings.typed_match_dir, settings.typed_game_dir)) return {};
  auto shown = [&names](const std::string& dos_dir) {
    std::string path = names.DirectoryPath(dos_dir);
    while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != ':') {
      path.pop_back();
    }
    return path;
  };
  return "the match directory " + shown(settings.typed_match_dir) + " holds the game directory " +
         shown(settings.typed_game_dir) +
         ": the two look swapped (the match directory is named last)";
}
