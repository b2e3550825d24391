#include "run/abort.h"

#include <string>

#include "run/diagnostics.h"
#include "run/driver.h"
#include "run/key_wait.h"
#include "run/log.h"
#include "run/messages.h"

namespace {

inline constexpr int kToneHz = 800;
inline constexpr int kToneMilliseconds = 200;

// Only an internal failure of the tow resolution saves what it changed.
bool IsInternalFailure(int code) { return code >= 20 && code <= 24; }

// Failures of the log itself are shown on the screen only.
bool ReportsOnScreenOnly(int code) {
  return code == kOpenLogFile || code == kWriteLogFile || code == kCloseLogFile;
}

}  // namespace

void Abort(RunState& state, int code, std::string_view reason) {
  // A failed run leaves no report.
  if (state.new_report != kNoFile) {
    state.platform.files->DiscardReplacement(state.new_report);
    state.new_report = kNoFile;
  }
  if (!reason.empty()) {
    state.platform.console->WriteDiagnostic(std::string(kDiagnosticPrefix) + std::string(reason));
  }
  state.screen_quiet = false;  // a failure shows, also on a quiet screen
  std::string message(ErrorMessage(code));
  state.platform.console->StartFreshLine();
  if (code > 0) {
    std::string line = IsInternalFailure(code) ? "Error: " + message : message;
    if (ReportsOnScreenOnly(code)) {
      state.platform.console->WriteLine("");
      state.platform.console->WriteLine(line);
      state.platform.console->WriteLine("Program aborted!");
    } else {
      WriteLogLine(state, "");
      WriteLogLine(state, line);
      WriteLogLine(state, "Program aborted!");
      FlushLog(state);  // the whole log is on disk before the wait
    }
    state.platform.console->WriteLine("Press any key to continue ...");
    state.platform.console->Flush();
    state.platform.speaker->Tone(kToneHz, kToneMilliseconds);
    WaitForKey(*state.platform.keyboard, *state.platform.speaker);
  }
  if (IsInternalFailure(code) && !state.settings.DryRun) {
    SaveAndCloseLog(state);  // a failure here aborts again with its own code
  } else {
    CloseLog(state);
  }
  EndProcess(code);
}
