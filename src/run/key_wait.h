// Reading keys, and the wait after a failure, which ends at the first key or
// by itself after about 30 seconds.
#pragma once

#include <cstdint>

#include "platform/platform.h"

inline constexpr int kKeyWaitPasses = 100;
inline constexpr int kKeyWaitPassMilliseconds = 300;

// One key: its character code, or its scan code negated for an extended key.
int16_t ReadKeyCode(Keyboard& keyboard);

// Waits until a key is there, for at most 100 passes of 300 ms; a keyboard
// that can never deliver a key ends the wait at once. If a key came, exactly
// that one key is taken. True when a key was taken.
bool WaitForKey(Keyboard& keyboard, Speaker& delay);
