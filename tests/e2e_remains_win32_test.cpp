// What killed runs leave beside ship.hst and beside a report, made read-only
// by a copy or a restore: taken over and removed as any other remains, never
// standing in the way of a run.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

TEST(ReadOnlyRemains, AreRemovedAndTheirNamesTaken) {
  struct Case {
    const char* what;
    const char* name;  // NAME of .NAME.skyhaul-N
    bool report;
  };
  const Case cases[] = {
      {"ship.hst's", "ship.hst", false},
      {"a report's", "report", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    for (int number = 1; number <= 8; ++number) {
      const std::string remains =
          dir / ("." + std::string(c.name) + ".skyhaul-" + std::to_string(number));
      ASSERT_TRUE(WriteFileText(remains, "left by a killed run"));
      ASSERT_TRUE(SetAttributes(remains, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
      if (HeldFile(remains, GENERIC_WRITE, FILE_SHARE_READ).held()) {
        GTEST_SKIP() << "a read-only file opens for writing here (Wine as root with its "
                        "override of file permissions): run the tests through "
                        "tests/wine_host_win32.sh";
      }
    }
    std::vector<std::string> arguments = {"/no1"};
    if (c.report) arguments.insert(arguments.end(), {"--report", "report.jsonl"});
    RunResult result = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
    const std::string first = dir / ("." + std::string(c.name) + ".skyhaul-1");
    EXPECT_FALSE(FileExists(first)) << "the first name was taken and put in place";
    if (c.report) {
      EXPECT_EQ(ReadFileText(dir / "report.jsonl").rfind("{\"record\":\"run\"", 0), 0U);
    } else {
      // Under the game's lock, the run removes all of them.
      EXPECT_EQ(EntriesOf(dir.path()),
                (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
    }
  }
}

}  // namespace
