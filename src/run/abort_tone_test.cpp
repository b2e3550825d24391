// The tone and the key wait of a failure, as the fake speaker hears them: 800
// Hz for 200 ms, then up to 100 waits of 300 ms for a key.
#include <gtest/gtest.h>

#include <string>

#include "run/abort.h"
#include "run/test_run.h"

namespace {

std::string Delays(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "<delay 300 ms>\n";
  return text;
}

TEST(AbortToneDeathTest, PitchLengthAndWait) {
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
    const std::string heard = "^<tone 800 Hz for 200 ms>\n" + Delays(c.delays) + "$";
    for (int code : {13, 16}) {
      EXPECT_EXIT(
          {
            TestRun run;
            run.platform->speaker.echo_to_stderr = true;
            run.platform->speaker.echo_lengths = true;
            run.platform->keyboard.closed = c.end_of_input;
            if (c.key_typed) run.platform->keyboard.keys.push_back({false, 'x'});
            run.platform->keyboard.key_arrives_after_polls = c.key_arrives_after_polls;
            Abort(*run.state, code);
          },
          testing::ExitedWithCode(code), heard)
          << code;
    }
  }
}

// The usage screen ends without a tone and without a wait.
TEST(AbortToneDeathTest, NoneAfterTheUsageScreen) {
  EXPECT_EXIT(
      {
        TestRun run;
        run.platform->speaker.echo_to_stderr = true;
        run.platform->speaker.echo_lengths = true;
        run.platform->keyboard.closed = false;
        Abort(*run.state, -1);
      },
      testing::ExitedWithCode(255), "^$");
}

}  // namespace
