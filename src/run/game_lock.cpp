#include "run/game_lock.h"

#include <string>

#include "files/game_files.h"
#include "run/diagnostics.h"
#include "run/messages.h"

Status TakeGameLock(const Platform& platform, std::string_view dos_dir, bool quiet) {
  GameLock& lock = *platform.lock;
  // Held by another program: the run ends. Held by another run: waited for.
  // None to be had there: the run goes on without it.
  Status status = lock.LockGame(dos_dir, kLockFileName);
  if (status.problem == FileProblem::kInUse) {
    return RunFailure(kOpenLogFile, LockFailureReason(status, 0));
  }
  if (status.problem != FileProblem::kHeld) return {};
  Console& console = *platform.console;
  if (!quiet) {
    console.WriteLine(
        "Another run of Skyhaul is at work on this game; waiting up to 60 seconds for it to end.");
    console.Flush();  // seen now, even where the screen is gathered
  }
  for (int waited = 0; waited < kLockWaitMilliseconds; waited += kLockPollMilliseconds) {
    platform.speaker->Delay(kLockPollMilliseconds);
    status = lock.LockGame(dos_dir, kLockFileName);
    if (status.problem == FileProblem::kInUse) {
      return RunFailure(kOpenLogFile, LockFailureReason(status, 0));
    }
    if (status.problem != FileProblem::kHeld) return {};
  }
  if (!quiet) console.WriteLine("The other run did not end within 60 seconds.");
  return RunFailure(kOpenLogFile, LockFailureReason(status, kLockWaitMilliseconds / 1000));
}
