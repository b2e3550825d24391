// The tone and the key wait of a failure, as the fake speaker hears them: 800
// Hz for 200 ms, then up to 100 waits of 300 ms for a key.
#include <gtest/gtest.h>

#include <string>

#include "run/abort.h"
#include "tests/support/test_run.h"

namespace {

TEST(AbortTone, PitchLengthAndWait) {
  struct Case {
    const char* name;
    bool key_typed;
    int key_arrives_after_polls;
    bool end_of_input;
    int delays;
  };
  const Case cases[] = {
      {"nobody at the keyboard: 100 waits", false, 0, false, 100},
      {"a key typed before the failure: no wait", true, 0, false, 0},
      {"a key during the 7th wait", true, 7, false, 7},
      {"end of input: no wait", false, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tone's length, then each wait's.
    std::vector<int> heard = {200};
    heard.insert(heard.end(), static_cast<size_t>(c.delays), 300);
    for (int code : {13, 16}) {
      SCOPED_TRACE(code);
      TestRun run;
      run.platform->keyboard.closed = c.end_of_input;
      if (c.key_typed) run.platform->keyboard.keys.push_back({false, 'x'});
      run.platform->keyboard.key_arrives_after_polls = c.key_arrives_after_polls;
      EXPECT_EQ(Abort(*run.state, RunFailure(code, "")), code);
      EXPECT_EQ(run.platform->speaker.tones, std::vector<int>{800});
      EXPECT_EQ(run.platform->speaker.delays, heard);
    }
  }
}

// The usage screen ends without a tone and without a wait.
TEST(AbortTone, NoneAfterTheUsageScreen) {
  TestRun run;
  run.platform->keyboard.closed = false;
  EXPECT_EQ(Abort(*run.state, RunFailure(-1, "")), 255);
  EXPECT_TRUE(run.platform->speaker.tones.empty());
  EXPECT_TRUE(run.platform->speaker.delays.empty());
}

}  // namespace
