/*
 * Runs WaitForKey and ReadKeyCode on a fake keyboard, whose keys can show up after a set number of
 * polls, and a fake speaker that records the delays asked of it. Every table row gets fresh fakes,
 * so no key or delay carries over.
 */
#include "run/key_wait.h"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace {

TEST(WaitForKey, PassesAndKeys) {
  struct Case {
    const char* name;
    int typed;          // ordinary keys typed
    int arrives_after;  // polls before the first key shows
    bool closed;        // end of input
    size_t delays;      // 300 ms waits made
    bool took;
    int keys_left;
  };
  // A key hidden for 5 polls costs 5 delays; one hidden for 100 uses up the passes and stays
  // queued, as no poll follows the last delay.
  const Case cases[] = {
      {"no key: 100 passes of 300 ms", 0, 0, false, 100, false, 0},
      {"a key typed before: no wait, one key taken", 2, 0, false, 0, true, 1},
      {"a key during the wait: noticed after that pass", 1, 5, false, 5, true, 0},
      {"a key after the last pass is not waited for", 1, 100, false, 100, false, 1},
      {"end of input: the wait ends at once", 0, 0, true, 0, false, 0},
      {"end of input after a key: the key is taken", 1, 0, true, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard keyboard;
    FakeSpeaker speaker;
    for (int i = 0; i < c.typed; ++i) keyboard.keys.push_back({false, 'a'});
    keyboard.key_arrives_after_polls = c.arrives_after;
    keyboard.closed = c.closed;
    EXPECT_EQ(WaitForKey(keyboard, speaker), c.took);
    EXPECT_EQ(speaker.delays.size(), c.delays);
    for (int ms : speaker.delays) EXPECT_EQ(ms, 300);
    EXPECT_EQ(static_cast<int>(keyboard.keys.size()), c.keys_left);
    // Timeout, key and end of input must all end the wait they began, exactly once.
    EXPECT_EQ(keyboard.waits_begun, 1);
    EXPECT_EQ(keyboard.waits_ended, 1);
  }
}

TEST(ReadKeyCode, ExtendedKeysAreNegative) {
  FakeKeyboard keyboard;
  // The extended 72 comes back as -72, distinct from 'H', which is 72 too.
  keyboard.keys = {{false, 'q'}, {true, 72}, {false, 13}};
  EXPECT_EQ(ReadKeyCode(keyboard), 'q');
  EXPECT_EQ(ReadKeyCode(keyboard), -72);
  EXPECT_EQ(ReadKeyCode(keyboard), 13);
}

}  // namespace
