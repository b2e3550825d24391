/*
 * Turns key presses into signed codes and runs a bounded wait that polls, then pauses, until the
 * keyboard reports something.
 */
#include "run/key_wait.h"

int16_t ReadKeyCode(Keyboard& keyboard) {
  KeyPress key = keyboard.ReadKey();
  return key.extended ? static_cast<int16_t>(-key.code) : static_cast<int16_t>(key.code);
}

bool WaitForKey(Keyboard& keyboard, Speaker& delay) {
  keyboard.BeginKeyWait();
  KeyState state = KeyState::kNone;
  for (int pass = 0; pass < kKeyWaitPasses; ++pass) {
    state = keyboard.Poll();
    if (state != KeyState::kNone) break;  // the remaining passes take no time
    delay.Delay(kKeyWaitPassMilliseconds);
  }
  bool took = state == KeyState::kWaiting;
  // Read only to remove the key; its code is dropped.
  if (took) ReadKeyCode(keyboard);
  keyboard.EndKeyWait();
  return took;
}
