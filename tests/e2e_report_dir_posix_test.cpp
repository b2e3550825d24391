// --report-dir where the report's name is taken after the run named it, by
// a run of another game or anything else: the report goes under the next
// suffix, and what had the name stays. The name appears while strace holds
// the run at the step that puts the report in place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"

namespace {

// The name a report of a run started at `when` has, with `suffix` (1: none).
std::string NameAt(std::time_t when, int suffix) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "skyhaul-%Y%m%d-%H%M%S", &local);
  return std::string(text) + (suffix == 1 ? "" : "-" + std::to_string(suffix)) + ".jsonl";
}

// How many lines of `trace` are calls of `call` that hold `answer`, and
// end with `end` where one is given.
int CallsAnswered(const std::string& trace, const std::string& call, const std::string& answer,
                  const std::string& end = {}) {
  int count = 0;
  for (const std::string& line : SplitLines(trace)) {
    const bool ends =
        line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    if (line.rfind(call + "(", 0) == 0 && line.find(answer) != std::string::npos && ends) ++count;
  }
  return count;
}

TEST(ReportDir, ANameTakenBeforeTheReportIsInPlaceGivesItTheNextSuffix) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  struct Case {
    const char* name;
    std::vector<std::string> injections;  // for strace's -e
    const char* call;                     // the call that puts the report in place
    int taken;                            // names of each second taken meanwhile
    int exit_code;
    const char* reason;  // on standard error, for a run that fails
  };
  const std::string hold = ":delay_enter=2000000:when=1";
  const Case cases[] = {
      {"one name taken", {"inject=renameat2" + hold}, "renameat2", 1, 0, nullptr},
      {"two names taken", {"inject=renameat2" + hold}, "renameat2", 2, 0, nullptr},
      {"a file system whose rename keeps nothing there: linked",
       {"inject=renameat2:error=EINVAL", "inject=linkat" + hold},
       "linkat",
       1,
       0,
       nullptr},
      {"a kernel without that rename: linked",
       {"inject=renameat2:error=ENOSYS", "inject=linkat" + hold},
       "linkat",
       2,
       0,
       nullptr},
      {"every suffix taken",
       {"inject=renameat2" + hold},
       "renameat2",
       999,
       25,
       ": it and every name with a suffix up to -999 are taken\n"},
      {"no such rename and no links",
       {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM"},
       "linkat",
       0,
       25,
       ": Operation not supported\n"},
  };
  // What each report holds after the places it names.
  ScratchDir alone;
  WriteGameInto(SampleGame(), alone.path());
  ASSERT_EQ(RunSkyhaulBinary(In(alone.path(), {"--report", "r.jsonl"})).exit_code, 0);
  const std::string expected = ReadFileText(alone / "r.jsonl");
  const std::string tail = expected.substr(expected.find("\"ship_count\""));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "game1"));
    ASSERT_TRUE(MakeDirectory(dir / "reports"));
    WriteGameInto(SampleGame(), dir / "game1");
    const std::vector<uint8_t> before = ReadFileBytes(dir / "game1/ship.hst");
    const std::string trace = dir / "trace";
    RunOptions options = In(dir.path(), {"--quiet", "--report-dir", "reports", "game1"});
    options.run_under = {
        "/usr/bin/strace", "-qq", "-o", trace, "-e", "trace=renameat2,linkat,unlink,unlinkat"};
    for (const std::string& injection : c.injections) {
      options.run_under.insert(options.run_under.end(), {"-e", injection});
    }
    options.before_start = NoLeakCheckWhileTraced;
    const std::time_t started = std::time(nullptr);
    RunResult result;
    std::thread run([&] { result = RunSkyhaulBinary(options); });
    // Once the report waits beside its place, its name has been chosen:
    // every name of the seconds the run can have started in is taken.
    std::set<std::string> markers;
    if (c.taken > 0) {
      const std::string waiting = dir / "reports/.report.skyhaul-1";
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!FileExists(waiting) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const std::time_t named = std::time(nullptr);
      for (std::time_t second = started; second <= named; ++second) {
        for (int suffix = 1; suffix <= c.taken; ++suffix) {
          const std::string name = NameAt(second, suffix);
          EXPECT_TRUE(WriteFileText(dir / "reports/" + name, "taken: " + name + "\n"));
          markers.insert(name);
        }
      }
      EXPECT_TRUE(FileExists(waiting)) << "the report was in place before its names were taken";
    }
    run.join();
    ASSERT_EQ(result.exit_code, c.exit_code) << result.errors;
    const std::string calls = ReadFileText(trace);
    // Each name taken was met once, by the call that keeps what it meets.
    EXPECT_EQ(CallsAnswered(calls, c.call, "= -1 EEXIST (File exists)"), c.taken) << calls;
    std::set<std::string> reports;
    for (const std::string& name : EntriesOf(dir / "reports")) {
      if (markers.count(name) == 0) {
        reports.insert(name);
        continue;
      }
      EXPECT_EQ(ReadFileText(dir / "reports/" + name), "taken: " + name + "\n");
    }
    if (c.exit_code != 0) {
      EXPECT_TRUE(reports.empty()) << *reports.begin();
      EXPECT_EQ(ReadFileBytes(dir / "game1/ship.hst"), before);
      const std::string reason = c.reason;
      ASSERT_GE(result.errors.size(), reason.size());
      EXPECT_EQ(result.errors.substr(result.errors.size() - reason.size()), reason)
          << result.errors;
      EXPECT_EQ(result.errors.rfind("skyhaul: cannot write the report: ", 0), 0U) << result.errors;
      continue;
    }
    ASSERT_EQ(reports.size(), 1U);
    const std::string report = *reports.begin();
    const std::regex named("skyhaul-\\d{8}-\\d{6}-" + std::to_string(c.taken + 1) + "\\.jsonl");
    EXPECT_TRUE(std::regex_match(report, named)) << report;
    const std::string text = ReadFileText(dir / "reports/" + report);
    ASSERT_NE(text.find("\"ship_count\""), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("\"ship_count\"")), tail);
    EXPECT_NE(ReadFileBytes(dir / "game1/ship.hst"), before);
    if (std::string(c.call) == "linkat") {
      // The new name is a second link; the one it was made under goes (by
      // unlinkat on a machine without unlink, arm64).
      EXPECT_EQ(CallsAnswered(calls, "unlink", ".report.skyhaul-1\")", " = 0") +
                    CallsAnswered(calls, "unlinkat", ".report.skyhaul-1\", 0)", " = 0"),
                1)
          << calls;
    }
  }
}

// A report of --report takes the place of what is there, as a rename over
// it, without the calls that keep it.
TEST(ReportDir, AReportOfReportReplacesItsFile) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  ASSERT_TRUE(WriteFileText(dir / "r.jsonl", "an earlier report\n"));
  const std::string trace = dir / "trace";
  RunOptions options = In(dir.path(), {"--quiet", "--report", "r.jsonl"});
  options.run_under = {
      "/usr/bin/strace", "-qq", "-o", trace, "-e", "trace=rename,renameat,renameat2,link,linkat"};
  options.before_start = NoLeakCheckWhileTraced;
  const RunResult result = RunSkyhaulBinary(options);
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::string calls = ReadFileText(trace);
  EXPECT_EQ(CallsAnswered(calls, "renameat2", ""), 0) << calls;
  EXPECT_EQ(CallsAnswered(calls, "linkat", "") + CallsAnswered(calls, "link", ""), 0) << calls;
  EXPECT_EQ(CallsAnswered(calls, "rename", "r.jsonl\") = 0") +
                CallsAnswered(calls, "renameat", "r.jsonl\") = 0"),
            1)
      << calls;
  EXPECT_NE(ReadFileText(dir / "r.jsonl").find("\"ship_count\""), std::string::npos);
}

}  // namespace
