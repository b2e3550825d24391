// Each step of a rewrite in place on the real file system made to fail by
// strace, one at a time: the records of a ship.hst with a second name, and a
// report whose place takes no rename. A run that ignored a failed step would
// end with 0; each must end with its code and the step's own reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"

namespace {

// The program's rename call: a machine without one (arm64) renames with
// renameat, which its emulator makes here as it is.
#ifdef __aarch64__
const std::string kRename = "renameat";
#else
const std::string kRename = "rename";
#endif

// Which call of `call` the process makes (counting from 1, as strace's
// when= does) is the last whose first argument is the descriptor or path of
// `file`, in a trace taken with -y; 0 for none.
int LastCallOn(const std::string& trace, const std::string& call, const std::string& file) {
  int count = 0;
  int last = 0;
  for (const std::string& line : SplitLines(trace)) {
    const size_t start = line.find_first_not_of("0123456789 ");
    if (start == std::string::npos || line.compare(start, call.size() + 1, call + "(") != 0) {
      continue;
    }
    ++count;
    size_t first = start + call.size() + 1;
    // renameat names the directory of its path first.
    if (call == "renameat") first = line.find(", ", first) + 2;
    const size_t end = line.find_first_of(",)", first);
    const std::string argument = line.substr(first, end - first);
    if (argument.find(file + (argument.front() == '"' ? "\"" : ">")) != std::string::npos) {
      last = count;
    }
  }
  return last;
}

// A report without the time its run started, which differs from run to run.
std::string WithoutStart(std::string report) {
  const size_t start = report.find("\"started\":\"");
  if (start != std::string::npos) {
    report.erase(start, report.find('"', start + 11) + 2 - start);
  }
  return report;
}

struct Traced {
  RunResult result;
  std::string trace;
};

Traced RunTraced(const std::string& dir, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& injections) {
  const std::string trace = dir + "/../run.trace";
  // Each run starts from the same tree, so that its calls come in the same order.
  std::remove((dir + "/Skyhaul.log").c_str());
  RunOptions options = In(dir, arguments);
  options.run_under = {"/usr/bin/strace",
                       "-f",
                       "-qq",
                       "-y",
                       "-e",
                       "trace=write,pwrite64,fsync,ftruncate,close,rename,renameat"};
  for (const std::string& injection : injections) {
    options.run_under.push_back("-e");
    options.run_under.push_back(injection);
  }
  options.run_under.push_back("-o");
  options.run_under.push_back(trace);
  options.before_start = NoLeakCheckWhileTraced;
  Traced traced;
  traced.result = RunSkyhaulBinary(options);
  traced.trace = ReadFileText(trace);
  std::remove(trace.c_str());
  return traced;
}

// Whether the trace shows the fault injected into a call of `call` on `file`.
bool InjectedOn(const std::string& trace, const std::string& call, const std::string& file) {
  for (const std::string& line : SplitLines(trace)) {
    if (line.find(call + "(") != std::string::npos && line.find(file) != std::string::npos &&
        line.find("(INJECTED)") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A run whose call of `call` on `file` fails with EIO, found by its number
// in a run before it. The calls a run makes before it are not always as
// many (the sanitized build's own come and go), so a run whose fault struck
// another call is made again, `reset` putting the tree back first.
Traced RunFaulted(const std::string& dir, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& injections, const std::string& call,
                  const std::string& file, int when, const std::function<void()>& reset) {
  Traced failed;
  for (int attempt = 0; attempt < 5; ++attempt) {
    reset();
    std::vector<std::string> all = injections;
    all.push_back("inject=" + call + ":error=EIO:when=" + std::to_string(when));
    failed = RunTraced(dir, arguments, all);
    if (InjectedOn(failed.trace, call, file)) break;
    when = LastCallOn(failed.trace, call, file);
  }
  return failed;
}

// The sample game in `dir`, a directory of its own beside which the traces go.
void LayOutGame(const std::string& dir) {
  ASSERT_TRUE(MakeDirectory(dir));
  WriteGameInto(SampleGame(), dir);
}

TEST(InPlaceFaults, EachFailingStepOfShipHstRewrittenInPlace) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  struct Case {
    const char* call;
    int exit_code;
    const char* what;  // the reason's start, before the path
    bool records_written;
  };
  const Case cases[] = {
      {"write", 12, "cannot write ship.hst: ", false},
      {"fsync", 12, "cannot write ship.hst: ", true},
      {"close", 17, "cannot close or put in place ship.hst: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ScratchDir root;
    const std::string dir = root / "game1";
    LayOutGame(dir);
    // A second name: the records go into the file where it stands.
    ASSERT_EQ(::link((dir + "/ship.hst").c_str(), (dir + "/second-name").c_str()), 0);
    const std::vector<uint8_t> before = ReadFileBytes(dir + "/ship.hst");

    const Traced clean = RunTraced(dir, {"/no1"}, {});
    ASSERT_EQ(clean.result.exit_code, 0) << clean.result.errors;
    const int when = LastCallOn(clean.trace, c.call, dir + "/ship.hst");
    ASSERT_GT(when, 0) << clean.trace;
    const Traced failed = RunFaulted(dir, {"/no1"}, {}, c.call, dir + "/ship.hst", when, [&] {
      ASSERT_TRUE(WriteFileBytes(dir + "/ship.hst", before));
    });
    EXPECT_EQ(failed.result.exit_code, c.exit_code) << failed.result.screen;
    EXPECT_EQ(failed.result.errors,
              "skyhaul: " + std::string(c.what) + dir + "/ship.hst: Input/output error\n");
    const std::vector<uint8_t> after = ReadFileBytes(dir + "/ship.hst");
    EXPECT_TRUE(SameShipFile(after, c.records_written ? SampleShipFileAfterRun() : before));
    EXPECT_EQ(ReadFileBytes(dir + "/second-name"), after);  // the one file, in place
    EXPECT_EQ(EntriesOf(dir),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "second-name", "ship.hst"}));
  }
}

TEST(InPlaceFaults, EachFailingStepOfAReportWrittenInPlace) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  struct Case {
    const char* call;
    const char* report_after;  // "old" or "new": what the report's file holds
  };
  const Case cases[] = {
      {"pwrite64", "old"},
      {"ftruncate", "new, uncut"},
      {"fsync", "new"},
      {"close", "new"},
  };
  const std::string old_report(16384, 'x');  // longer than the new one, so that the cut shows
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ScratchDir root;
    const std::string dir = root / "game1";
    LayOutGame(dir);
    const std::vector<uint8_t> before = ReadFileBytes(dir + "/ship.hst");
    ASSERT_TRUE(WriteFileText(dir + "/report.jsonl", old_report));

    const Traced clean = RunTraced(dir, {"/no1", "--report", dir + "/report.jsonl"}, {});
    ASSERT_EQ(clean.result.exit_code, 0) << clean.result.errors;
    const std::string report = ReadFileText(dir + "/report.jsonl");
    ASSERT_LT(report.size(), old_report.size());
    // The report's rename is refused as across devices: it goes in place.
    const int rename = LastCallOn(clean.trace, kRename, dir + "/.report.skyhaul-1");
    ASSERT_GT(rename, 0) << clean.trace;
    const std::string refuse_rename =
        "inject=" + kRename + ":error=EXDEV:when=" + std::to_string(rename);
    ASSERT_TRUE(WriteFileBytes(dir + "/ship.hst", before));
    ASSERT_TRUE(WriteFileText(dir + "/report.jsonl", old_report));
    const Traced in_place =
        RunTraced(dir, {"/no1", "--report", dir + "/report.jsonl"}, {refuse_rename});
    ASSERT_EQ(in_place.result.exit_code, 0) << in_place.result.errors;
    ASSERT_EQ(WithoutStart(ReadFileText(dir + "/report.jsonl")), WithoutStart(report));
    const int when = LastCallOn(in_place.trace, c.call, dir + "/report.jsonl");
    ASSERT_GT(when, 0) << in_place.trace;

    const Traced failed =
        RunFaulted(dir, {"/no1", "--report", dir + "/report.jsonl"}, {refuse_rename}, c.call,
                   dir + "/report.jsonl", when, [&] {
                     ASSERT_TRUE(WriteFileBytes(dir + "/ship.hst", before));
                     ASSERT_TRUE(WriteFileText(dir + "/report.jsonl", old_report));
                   });
    EXPECT_EQ(failed.result.exit_code, 25) << failed.result.screen;
    EXPECT_EQ(failed.result.errors,
              "skyhaul: cannot write the report: " + dir + "/report.jsonl: Input/output error\n");
    // The report is in place before ship.hst is saved: ship.hst is untouched.
    EXPECT_EQ(ReadFileBytes(dir + "/ship.hst"), before);
    const std::string left = ReadFileText(dir + "/report.jsonl");
    const std::string expected = std::string(c.report_after) == "old" ? old_report
                                 : std::string(c.report_after) == "new"
                                     ? report
                                     : report + old_report.substr(report.size());
    EXPECT_EQ(WithoutStart(left), WithoutStart(expected));
    EXPECT_EQ(EntriesOf(dir),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "report.jsonl", "ship.hst"}));
  }
}

}  // namespace
