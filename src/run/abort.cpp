#include "run/abort.h"

#include <string>
#include <utility>

#include "files/exit_codes.h"
#include "run/diagnostics.h"
#include "run/key_wait.h"
#include "run/messages.h"
#include "run/save.h"

namespace {

inline constexpr int kToneHz = 800;
inline constexpr int kToneMilliseconds = 200;

// Ends the run for `failure`; returns the failure of a step of its own that
// ends the run instead, or a status of 0 once it has ended.
Status EndRunShowing(RunState& state, const Status& failure) {
  // A failed run leaves no report, and no page.
  state.report.Discard();
  state.page.Discard();
  Console& console = *state.platform.console;
  if (!failure.reason.empty()) {
    console.WriteDiagnostic(std::string(kDiagnosticPrefix) + failure.reason);
  }
  state.log.SetQuiet(false);  // a failure shows, also on a quiet screen
  const int code = failure.code;
  const std::string message(ErrorMessage(code));
  console.StartFreshLine();
  if (code > 0) {
    const std::string line = IsInternalTowFailure(code) ? "Error: " + message : message;
    if (IsLogFailure(code)) {
      console.WriteLine("");
      console.WriteLine(line);
      console.WriteLine("Program aborted!");
    } else {
      for (const std::string& text : {std::string(), line, std::string("Program aborted!")}) {
        Status written = state.log.WriteLine(text);
        if (!written.ok()) return written;
      }
      Status flushed = state.log.Flush();  // the whole log is on disk before the wait
      if (!flushed.ok()) return flushed;
    }
    console.WriteLine("Press any key to continue ...");
    console.Flush();
    state.platform.speaker->Tone(kToneHz, kToneMilliseconds);
    if (!state.settings.no_wait) WaitForKey(*state.platform.keyboard, *state.platform.speaker);
  }
  if (IsInternalTowFailure(code) && !state.settings.dry_run) {
    Status saved = SaveShips(state);
    if (!saved.ok()) return saved;
    return state.log.Close();
  }
  state.log.Close();  // a failure of its own here adds nothing to the one that ends the run
  return {};
}

}  // namespace

int Abort(RunState& state, Status failure) {
  // Each end that fails hands over to one with a code that writes less: the
  // save's failures save nothing, and the log's are not logged.
  for (;;) {
    Status next = EndRunShowing(state, failure);
    if (next.ok()) return ExitCodeOf(failure.code);
    failure = std::move(next);
  }
}
