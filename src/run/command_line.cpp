#include "run/command_line.h"

#include "run/abort.h"
#include "run/long_options.h"
#include "run/messages.h"

namespace {

// On this platform '/' separates directories as '\' does.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsInSeparatorOrColon(const std::string& text) {
  return !text.empty() && (IsSeparator(text.back()) || text.back() == ':');
}

bool IsHelpRequest(const std::string& parameter) {
  return parameter.find('?') != std::string::npos || parameter == "-h";
}

bool IsSwitchPrefix(char c) { return c == '/' || c == '-'; }

// The game directory when none was given: the parent of the match directory.
std::string ParentDirectory(const std::string& s) {
  const size_t n = s.size();
  if (n == 0) return "..\\";
  if (n == 2 && s[1] == ':') return s + "..\\";
  if (n > 2 && s[n - 2] == '.' && s[n - 3] == '.') return s + "..\\";
  if ((n == 1 && IsSeparator(s[0])) || (n == 3 && s[1] == ':')) return s;
  if (n >= 2 && s[n - 2] == '.' && (n == 2 || s[n - 3] == ':' || IsSeparator(s[n - 3]))) {
    return s.substr(0, n - 2) + "..\\";
  }
  std::string parent = s.substr(0, n - 1);
  while (!parent.empty() && !EndsInSeparatorOrColon(parent)) parent.pop_back();
  return parent;
}

}  // namespace

CommandLineAction ParseCommandLine(RunState& state, const std::vector<std::string>& typed) {
  Settings& settings = state.settings;
  LongOptions options;
  const std::vector<std::string> parameters = TakeLongOptions(typed, options);
  // An undo writes no report of its own.
  if (options.help || options.unknown || (!options.undo.empty() && !options.report.empty())) {
    ShowUsage(state);
  }
  if (parameters.size() > 3) ShowUsage(state);
  for (const std::string& parameter : parameters) {
    if (IsHelpRequest(parameter)) ShowUsage(state);
  }
  if (options.version) return CommandLineAction::kShowVersion;
  settings.DryRun = options.dry_run;
  settings.ReportFile = options.report;
  settings.UndoReport = options.undo;
  settings.MatchDir.clear();
  settings.GameDir.clear();
  settings.TypedMatchDir.clear();
  settings.TypedGameDir.clear();
  for (auto it = parameters.rbegin(); it != parameters.rend(); ++it) {
    std::string text = ToLowerAscii(*it);
    if (text == "/no1" || text == "-no1") {
      settings.OneEngineTow = false;
    } else if (text == "/tcs" || text == "-tcs") {
      settings.TowCloakedShips = true;
    } else if (text.size() == 4 && IsSwitchPrefix(text[0]) && text[1] == 'b' && text[2] == 'f' &&
               text[3] >= '0' && text[3] <= '6') {
      settings.BreakFreeMode = static_cast<int16_t>(text[3] - '0');
    } else if (settings.MatchDir.empty()) {
      settings.MatchDir = text;
      settings.TypedMatchDir = *it;
    } else {
      settings.GameDir = text;
      settings.TypedGameDir = *it;
    }
  }
  if (parameters.size() == 3 && settings.OneEngineTow) ShowUsage(state);
  // The typed forms are brought into shape by the same rules, which look at
  // no letter's case.
  for (std::string* dir : {&settings.MatchDir, &settings.TypedMatchDir}) {
    if (!dir->empty() && !EndsInSeparatorOrColon(*dir)) *dir += "\\";
  }
  if (!settings.GameDir.empty()) {
    for (std::string* dir : {&settings.GameDir, &settings.TypedGameDir}) {
      if (!EndsInSeparatorOrColon(*dir)) *dir += "\\";
    }
  } else {
    settings.GameDir = ParentDirectory(settings.MatchDir);
    settings.TypedGameDir = ParentDirectory(settings.TypedMatchDir);
  }
  // A directory cut to fit would name another directory, or glue the file
  // names to its last part: one that does not fit is refused.
  if (settings.MatchDir.size() > kMaxDirectoryLength ||
      settings.GameDir.size() > kMaxDirectoryLength) {
    ShowUsage(state);
  }
  return CommandLineAction::kRun;
}

void ShowUsage(RunState& state) {
  Console& console = *state.platform.console;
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
  Abort(state, kShowedUsage);
}
