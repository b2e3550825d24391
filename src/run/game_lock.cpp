#include "run/game_lock.h"

#include <string>

#include "run/diagnostics.h"
#include "run/messages.h"

Status TakeGameLock(const Platform& platform, std::string_view dos_dir, bool quiet) {
  GameLock& lock = *platform.lock;
  LockStatus status = lock.LockGame(dos_dir);
  if (status == LockStatus::kRefused) {
    return RunFailure(kOpenLogFile, LockFailureReason(lock.FailureOfLock(), 0));
  }
  if (status != LockStatus::kBusy) return {};
  Console& console = *platform.console;
  if (!quiet) {
    console.WriteLine(
        "Another run of Skyhaul is at work on this game; waiting up to 60 seconds for it to end.");
    console.Flush();  // seen now, even where the screen is gathered
  }
  for (int waited = 0; waited < kLockWaitMilliseconds; waited += kLockPollMilliseconds) {
    platform.speaker->Delay(kLockPollMilliseconds);
    status = lock.LockGame(dos_dir);
    if (status == LockStatus::kRefused) {
      return RunFailure(kOpenLogFile, LockFailureReason(lock.FailureOfLock(), 0));
    }
    if (status != LockStatus::kBusy) return {};
  }
  const FileError held = lock.FailureOfLock();
  if (!quiet) console.WriteLine("The other run did not end within 60 seconds.");
  return RunFailure(kOpenLogFile, LockFailureReason(held, kLockWaitMilliseconds / 1000));
}
