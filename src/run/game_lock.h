// One run at a time per game: a run takes the game's lock before it creates
// the log, and holds it until it ends.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "platform/status.h"

inline constexpr int kLockWaitMilliseconds = 60 * 1000;
inline constexpr int kLockPollMilliseconds = 100;

// Takes the lock of the game in the match directory `dos_dir`, the one the
// log goes to, waiting up to 60 seconds for another run that holds it and
// saying so on the screen (unless it is `quiet`); 15 when that run does not
// end in time. Where no lock can be had (a file system without locks), the
// run goes on without.
[[nodiscard]] Status TakeGameLock(const Platform& platform, std::string_view dos_dir, bool quiet);
