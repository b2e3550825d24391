/*
 * Drives Abort on a fake platform and compares what it leaves behind: the screen with its tones,
 * the log, standard error, the ship file and the exit code. LoadedRun prepares a game with an open
 * log, and HeardRun puts a ToneOnScreen in place of the run's speaker. Each tone is noted with its
 * place in the screen text, so one transcript shows whether the error block came before the tone.
 * Tests that care about saving compare ship.hst with its bytes from before the call, or look for a
 * changed field in it.
 */
#include "run/abort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "files/data_files.h"
#include "run/log.h"
#include "tests/support/test_run.h"

namespace {

// Hears each tone where the screen stands at that moment, so that a test
// reads the screen and the tones in the order they came.
class ToneOnScreen final : public Speaker {
 public:
  // Keeps references to both, so the console and the speaker must outlive this object.
  ToneOnScreen(const FakeConsole& console, FakeSpeaker& speaker)
      : console_(console), speaker_(speaker) {}
  void Tone(int frequency_hz, int milliseconds) override {
    // The length of the output so far is the offset at which the tone belongs in the finished
    // text.
    heard_.push_back({console_.output.size(), frequency_hz});
    speaker_.Tone(frequency_hz, milliseconds);
  }
  void Delay(int milliseconds) override { speaker_.Delay(milliseconds); }

  // The screen with a "<tone 800 Hz>" line where each tone came.
  std::string Transcript() const {
    std::string text = console_.output;
    // Inserts from the last tone to the first, because an insertion shifts all text after it. With
    // tones at 10 and 30, filling in 30 first leaves offset 10 valid; the other order would put
    // the second mark too early.
    for (size_t i = heard_.size(); i-- > 0;) {
      text.insert(heard_[i].at, "<tone " + std::to_string(heard_[i].hz) + " Hz>\n");
    }
    return text;
  }

 private:
  struct Heard {
    size_t at;
    int hz;
  };
  const FakeConsole& console_;
  FakeSpeaker& speaker_;
  std::vector<Heard> heard_;
};

// The run's state points at the speaker member, so the object has to stay where it was built;
// LoadedRun therefore hands it out by unique_ptr.
struct HeardRun {
  HeardRun() : speaker(run.platform->console, run.platform->speaker) {
    run.state->platform.speaker = &speaker;
  }
  bool EndsWith(const std::string& tail) const {
    const std::string text = speaker.Transcript();
    // The size check comes first, as the subtraction would wrap around for a text shorter than the
    // tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  // Declared before the speaker, whose constructor takes its references out of this member.
  TestRun run;
  ToneOnScreen speaker;
};

// A run that has opened its log and loaded the game, as it stands at the
// first position.
std::unique_ptr<HeardRun> LoadedRun() {
  auto heard = std::make_unique<HeardRun>();
  TestRun& run = heard->run;
  run.Write(OverviewGame());
  run.state->settings.typed_match_dir = run.dir.path() + "/";
  if (!run.state->log.Open(run.state->settings.typed_match_dir, false, run.platform->clock).ok())
    ADD_FAILURE() << "the log did not open";
  if (!LoadGameFiles(run.platform->files, run.platform->files, run.state->settings.Places(),
                     run.state->game)
           .ok()) {
    ADD_FAILURE() << "the game did not load";
  }
  return heard;
}

TEST(Abort, InternalFailureSavesWhatWasChanged) {
  auto heard = LoadedRun();
  TestRun& run = heard->run;
  // A change made only in memory: it reaches ship.hst only if Abort saves.
  SetField(run.state->game.ships[12], ShipField::Warp, 0);
  EXPECT_EQ(Abort(*run.state, RunFailure(22, "")), 22);
  EXPECT_TRUE(
      heard->EndsWith("\nError: Ship neither tower not being towed. This should not happen now.\n"
                      "Program aborted!\nPress any key to continue ...\n<tone 800 Hz>\n"))
      << heard->speaker.Transcript();
  std::vector<std::string> log = run.LogLines();
  // Two lines stand in the log once it is open; the error block adds an empty line, the message
  // and "Program aborted!".
  ASSERT_EQ(log.size(), 5U);
  EXPECT_EQ(log[2], "");
  EXPECT_EQ(log[3], "Error: Ship neither tower not being towed. This should not happen now.");
  EXPECT_EQ(log[4], "Program aborted!");
  std::vector<uint8_t> saved = ReadFileBytes(run.dir / "ship.hst");
  EXPECT_EQ(ShipFieldOf(saved, 12, ShipField::Warp), 0);
}

TEST(Abort, ADryRunEndedByAnInternalFailureSavesNothing) {
  auto heard = LoadedRun();
  TestRun& run = heard->run;
  // Abort then skips the save and goes on to close the log, though the code is one that would
  // otherwise save.
  run.state->settings.dry_run = true;
  SetField(run.state->game.ships[12], ShipField::Warp, 0);
  std::vector<uint8_t> ship_file = ReadFileBytes(run.dir / "ship.hst");
  EXPECT_EQ(Abort(*run.state, RunFailure(23, "")), 23);
  EXPECT_TRUE(heard->EndsWith(
      "\nError: Non-towing ship is towed by less than two towers. This should not happen "
      "now.\nProgram aborted!\nPress any key to continue ...\n<tone 800 Hz>\n"))
      << heard->speaker.Transcript();
  EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), ship_file);
}

// The save's own failure ends the run the same way, with its own code.
TEST(Abort, InternalFailureWhoseSaveFindsNoShipFile) {
  auto heard = LoadedRun();
  TestRun& run = heard->run;
  ASSERT_EQ(::unlink((run.dir / "ship.hst").c_str()), 0);
  // Failure 24 shows its block, then tries to save. The missing file makes the save return failure
  // 10, which goes through the same steps and gives the exit code.
  EXPECT_EQ(Abort(*run.state, RunFailure(24, "")), 10);
  EXPECT_TRUE(heard->EndsWith(
      "Error: Just one ship left in tow list. This should not happen now.\nProgram aborted!\n"
      "Press any key to continue ...\n<tone 800 Hz>\n\n"
      "Error opening file 'ship.hst'.\nProgram aborted!\n"
      "Press any key to continue ...\n<tone 800 Hz>\n"))
      << heard->speaker.Transcript();
  std::vector<std::string> log = run.LogLines();
  // Two lines from the opening and three for each of the two blocks. The second block takes
  // indexes 5 to 7, so its message is at 6.
  ASSERT_EQ(log.size(), 8U);
  EXPECT_EQ(log[6], "Error opening file 'ship.hst'.");
  EXPECT_FALSE(FileExists(run.dir / "ship.hst"));
  // Searching backwards from position 0 can match only at the start. The first failure has an
  // empty reason, so the save's reason is the first thing written there.
  EXPECT_EQ(
      run.platform->console.diagnostics.rfind("skyhaul: cannot open ship.hst to save it: ", 0), 0U)
      << run.platform->console.diagnostics;
}

TEST(Abort, FailuresOfTheLogAreShownOnTheScreenOnly) {
  struct Case {
    int code;
    const char* message;
  };
  for (const Case& c : {Case{15, "Error opening file 'Skyhaul.log'."},
                        Case{16, "Error writing to file 'Skyhaul.log'."},
                        Case{19, "Error closing file 'Skyhaul.log'."}}) {
    SCOPED_TRACE(c.code);
    auto heard = LoadedRun();
    TestRun& run = heard->run;
    std::vector<uint8_t> ship_file = ReadFileBytes(run.dir / "ship.hst");
    EXPECT_EQ(Abort(*run.state, RunFailure(c.code, "")), c.code);
    EXPECT_TRUE(heard->EndsWith("\n" + std::string(c.message) +
                                "\nProgram aborted!\nPress any key to continue ...\n"
                                "<tone 800 Hz>\n"))
        << heard->speaker.Transcript();
    // Still just the two lines from the opening, as the block for these codes goes to the console
    // and not through the log.
    EXPECT_EQ(run.LogLines().size(), 2U);
    EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), ship_file);
  }
}

TEST(Abort, FileFailuresCloseTheLogAndLeaveTheShipFile) {
  auto heard = LoadedRun();
  TestRun& run = heard->run;
  // Gives a save something to write, so that an unwanted one would show in the comparison of
  // ship.hst below.
  SetField(run.state->game.ships[12], ShipField::Warp, 0);
  std::vector<uint8_t> ship_file = ReadFileBytes(run.dir / "ship.hst");
  EXPECT_EQ(Abort(*run.state, RunFailure(14, "cannot read hullspec.dat: why")), 14);
  EXPECT_NE(
      heard->speaker.Transcript().find("\nError reading file 'hullspec.dat'.\nProgram aborted!\n"),
      std::string::npos)
      << heard->speaker.Transcript();
  EXPECT_EQ(run.platform->console.diagnostics, "skyhaul: cannot read hullspec.dat: why\n");
  EXPECT_EQ(run.LogLines().back(), "Program aborted!");
  EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), ship_file);
}

TEST(Abort, UsageEndHasNoBlockToneOrWait) {
  HeardRun heard;
  heard.run.platform->keyboard.closed = false;  // a wait would show as fake delays
  heard.run.platform->console.Write("cursor in mid-line");
  // A code that is not above 0 skips the error block, the tone and the wait, and -1 comes back as
  // exit code 255.
  EXPECT_EQ(Abort(*heard.run.state, RunFailure(-1, "")), 255);
  // The line break is the fresh line that Abort starts before it looks at the code; nothing else
  // is written.
  EXPECT_EQ(heard.speaker.Transcript(), "cursor in mid-line\n");
  EXPECT_TRUE(heard.run.platform->speaker.delays.empty());
}

}  // namespace
