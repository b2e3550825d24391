#include "run/game_lock.h"

#include <string>

#include "run/abort.h"
#include "run/messages.h"

void TakeGameLock(RunState& state) {
  FileSystem& files = *state.platform.files;
  if (files.LockGame(state.settings.TypedMatchDir) != LockStatus::kBusy) return;
  state.platform.console->WriteLine(
      "Another run of Skyhaul is at work on this game; waiting up to 60 seconds for it to end.");
  state.platform.console->Flush();  // seen now, even where the screen is gathered
  for (int waited = 0; waited < kLockWaitMilliseconds; waited += kLockPollMilliseconds) {
    state.platform.speaker->Delay(kLockPollMilliseconds);
    if (files.LockGame(state.settings.TypedMatchDir) != LockStatus::kBusy) return;
  }
  state.platform.console->WriteLine("The other run did not end within 60 seconds.");
  // The error that follows names the log, which was never made: this names
  // what kept it from being made.
  const std::string lock = files.LockName(state.settings.TypedMatchDir);
  if (!lock.empty()) {
    state.platform.console->WriteDiagnostic(
        "skyhaul: " + lock +
        ": the game's lock, held by another run that did not end within 60 seconds");
  }
  Abort(state, kOpenLogFile);
}
