#include "run/abort.h"

#include <string>

#include "run/driver.h"
#include "run/key_wait.h"
#include "run/log.h"
#include "run/messages.h"

namespace {

inline constexpr int kToneHz = 800;
inline constexpr int kToneMilliseconds = 200;

bool IsFileError(int code) { return code >= 10 && code <= 19; }

// Failures of the log itself are shown on the screen only.
bool ReportsOnScreenOnly(int code) {
  return code == kOpenLogFile || code == kWriteLogFile || code == kCloseLogFile;
}

}  // namespace

void Abort(RunState& state, int code) {
  std::string message(ErrorMessage(code));
  state.platform.console->StartFreshLine();
  if (code > 0) {
    std::string line = code >= 20 ? "Error: " + message : message;
    if (ReportsOnScreenOnly(code)) {
      state.platform.console->WriteLine("");
      state.platform.console->WriteLine(line);
      state.platform.console->WriteLine("Program aborted!");
    } else {
      WriteLogLine(state, "");
      WriteLogLine(state, line);
      WriteLogLine(state, "Program aborted!");
    }
    state.platform.console->WriteLine("Press any key to continue ...");
    state.platform.speaker->Tone(kToneHz, kToneMilliseconds);
    WaitForKey(*state.platform.keyboard, *state.platform.speaker);
  }
  if (code > 0 && !IsFileError(code)) {
    SaveAndCloseLog(state);  // a failure here aborts again with its own code
  } else {
    CloseLog(state);
  }
  EndProcess(code);
}
