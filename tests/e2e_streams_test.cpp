// The program started with standard streams closed, as cron and daemons
// start it: no file it opens may take the place of a closed stream.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

// A true flag means the program is started without that stream, so a case with all three false is
// the plain run.
struct Streams {
  bool input_closed;
  bool output_closed;
  bool error_closed;
};

// Writes the mix as shell redirections for the failure trace: input and error closed give "<&-
// 2>&- ".
std::string Describe(const Streams& s) {
  std::string text;
  if (s.input_closed) text += "<&- ";
  if (s.output_closed) text += ">&- ";
  if (s.error_closed) text += "2>&- ";
  return text.empty() ? "all open" : text;
}

RunOptions WithStreams(const std::string& dir, const Streams& streams) {
  RunOptions options = In(dir);
  options.input = streams.input_closed ? Input::kClosed : Input::kEndOfInput;
  options.output_closed = streams.output_closed;
  options.error_closed = streams.error_closed;
  return options;
}

// Counts through three bits, input lowest: 0 leaves all open, 5 (binary 101) closes input and
// error, 7 closes all three.
std::vector<Streams> EveryMix() {
  std::vector<Streams> mixes;
  mixes.reserve(8);
  for (int bits = 0; bits < 8; ++bits)
    mixes.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
  return mixes;
}

TEST(ClosedStreams, NormalRunWritesEachFileAsItShould) {
  // Built once outside the loop, because the files must come out the same whichever streams are
  // closed.
  const std::vector<uint8_t> expected = ShipFileBytes(OverviewGameAfterRun());
  const std::vector<uint8_t> hulls = HullFileBytes(OverviewGame());
  for (const Streams& streams : EveryMix()) {
    SCOPED_TRACE(Describe(streams));
    // A new directory for each mix, since the run rewrites ship.hst and the next one must start
    // from unsettled tows.
    ScratchDir dir;
    WriteGameInto(OverviewGame(), dir.path());
    RunResult result = RunSkyhaulBinary(WithStreams(dir.path(), streams));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), expected));
    EXPECT_EQ(ReadFileBytes(dir / "hullspec.dat"), hulls);
    // The whole log is compared, so screen text that strayed into it would fail here.
    EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, kOverviewDecisions));
    if (!streams.output_closed) {
      // The first and last match differ if the line is printed twice.
      EXPECT_EQ(result.screen.find("Found a tow pair: 10 towing 12.\n"),
                result.screen.rfind("Found a tow pair: 10 towing 12.\n"));
    }
  }
}

TEST(ClosedStreams, ShortShipFileIsLeftAsItWas) {
  for (const Streams& streams : EveryMix()) {
    SCOPED_TRACE(Describe(streams));
    ScratchDir dir;
    WriteGameInto(OverviewGame(), dir.path());
    std::filesystem::resize_file(dir / "ship.hst", 53501);
    // Read back after the cut, so the later comparison is with the shortened file, not with what
    // WriteGameInto wrote.
    const std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
    const std::vector<uint8_t> hulls = ReadFileBytes(dir / "hullspec.dat");
    RunResult result = RunSkyhaulBinary(WithStreams(dir.path(), streams));
    EXPECT_EQ(result.exit_code, 11);
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
    EXPECT_EQ(ReadFileBytes(dir / "hullspec.dat"), hulls);
    EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"),
              Join(kOpeningLine, {"", "Error reading file 'ship.hst'.", "Program aborted!"}));
    if (!streams.output_closed) {
      // Compares from the error to the end of the screen, so nothing may follow the prompt; if the
      // error is absent, substr throws and the test fails.
      EXPECT_EQ(
          result.screen.substr(result.screen.find("\nError")),
          "\nError reading file 'ship.hst'.\nProgram aborted!\nPress any key to continue ...\n");
    }
  }
}

}  // namespace
