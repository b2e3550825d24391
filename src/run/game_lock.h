// One run at a time per game: a run takes the game's lock before it creates
// the log, and holds it until it ends.
#pragma once

#include "run/run_state.h"
#include "run/run_status.h"

inline constexpr int kLockWaitMilliseconds = 60 * 1000;
inline constexpr int kLockPollMilliseconds = 100;

// Takes the lock of the game in the match directory, the one the log goes
// to, waiting up to 60 seconds for another run that holds it and saying so on
// the screen; 15 when that run does not end in time. Where no lock can be
// had (a file system without locks), the run goes on without.
[[nodiscard]] RunStatus TakeGameLock(RunState& state);
