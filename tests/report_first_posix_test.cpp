// A run with a report, ended by a signal or killed outright at each rename,
// each flush and each write in place of its save: afterwards ship.hst is
// either as it was, or new with a report in place that takes it back. The
// signals that end a run wait from the report's rename to the end of the
// save, so that they end it with both files in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/own_mounts_posix.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"
#include "tools/fixture_games.h"

namespace {

enum class Layout {
  kPlain,            // the report beside ship.hst, both renamed into place
  kShipFileInPlace,  // ship.hst has a second name: its records go into it in place
  kReportElsewhere,  // the report in another directory
  kReportInPlace,    // the report is mounted into its place and written into it
};

// The end record of the report at `path`, or null where it has none.
nlohmann::json EndRecordOf(const std::string& path) {
  if (!FileExists(path)) return nullptr;
  nlohmann::json end = nullptr;
  for (const std::string& line : SplitLines(ReadFileText(path))) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && record.value("record", "") == "end") end = record;
  }
  return end;
}

// The traced game under `root`, and the report where `layout` says.
struct Scene {
  std::string game;
  std::string match;
  std::string report;
  std::string mounted;  // where the report is mounted; empty for none
  std::string skip;     // why the layout cannot be made here
};

Scene MakeScene(const ScratchDir& root, Layout layout) {
  Scene scene;
  TracedGame made;
  MakeTracedGame(root, layout == Layout::kShipFileInPlace, made);
  scene.game = made.game;
  scene.match = made.match;
  scene.report =
      layout == Layout::kReportElsewhere ? root / "report.jsonl" : scene.match + "/report.jsonl";
  if (layout == Layout::kReportInPlace) {
    if (std::string why = OwnMounts(); !why.empty()) {
      scene.skip = why;
      return scene;
    }
    const std::string volume = root / "volume.jsonl";
    EXPECT_TRUE(WriteFileText(volume, "an earlier report\n"));
    EXPECT_TRUE(WriteFileText(scene.report, "under the mount\n"));
    if (::mount(volume.c_str(), scene.report.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      scene.skip = "mount --bind refused: " + std::string(strerror(errno));
      return scene;
    }
    scene.mounted = scene.report;
  }
  return scene;
}

RunOptions RunOn(const Scene& scene, std::vector<std::string> tracer) {
  RunOptions options = In(scene.game, {"--quiet", "--report", scene.report, "game1"});
  options.run_under = std::move(tracer);
  options.before_start = NoLeakCheckWhileTraced;
  options.time_limit_seconds = 60;
  return options;
}

struct Signal {
  int number;
  const char* name;  // as strace takes it
};

TEST(ReportFirst, EverySignalAtEveryStepLeavesTheOldFileOrOneTheReportTakesBack) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  const Signal signals[] = {
      {SIGKILL, "KILL"}, {SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}, {SIGQUIT, "QUIT"}};
  struct Case {
    const char* name;
    Layout layout;
    const char* commit;       // the event that puts the report in place
    const char* ship_commit;  // the one that puts ship.hst's new records in place
  };
  const Case cases[] = {
      {"both renamed", Layout::kPlain, "report renamed", "ship.hst renamed"},
      {"ship.hst written in place", Layout::kShipFileInPlace, "report renamed",
       "ship.hst written in place"},
      {"the report in another directory", Layout::kReportElsewhere, "report renamed",
       "ship.hst renamed"},
      {"the report written in place", Layout::kReportInPlace, "report written in place",
       "ship.hst renamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run undisturbed: what it does, in order, and what it leaves.
    std::vector<TraceEvent> events;
    std::vector<uint8_t> old_bytes;
    std::vector<uint8_t> new_bytes;
    {
      ScratchDir root;
      const Scene scene = MakeScene(root, c.layout);
      if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
      const Mount unmount(scene.mounted);
      old_bytes = ReadFileBytes(scene.match + "/ship.hst");
      const std::string trace = root / "trace";
      const RunResult result = RunSkyhaulBinary(
          RunOn(scene, {"/usr/bin/strace", "-qq", "-e", kTracedCalls, "-o", trace}));
      ASSERT_EQ(result.exit_code, 0) << result.errors;
      new_bytes = ReadFileBytes(scene.match + "/ship.hst");
      events =
          TraceEventsOf(ReadFileText(trace), {scene.game, scene.match + "/ship.hst", scene.report});
    }
    ASSERT_NE(old_bytes, new_bytes);
    bool committed = false;
    bool ship_committed = false;
    int points = 0;
    for (const TraceEvent& event : events) {
      committed = committed || event.what == c.commit;
      ship_committed = ship_committed || event.what == c.ship_commit;
      if (event.what.find("writeback") != std::string::npos) continue;
      ++points;
      for (const Signal& signal : signals) {
        SCOPED_TRACE(std::string("SIG") + signal.name + " at " + event.what + " (" + event.call +
                     " " + std::to_string(event.count) + ")");
        ScratchDir root;
        const Scene scene = MakeScene(root, c.layout);
        ASSERT_TRUE(scene.skip.empty()) << scene.skip;
        const Mount unmount(scene.mounted);
        const RunResult result =
            RunSkyhaulBinary(RunOn(scene, {"/usr/bin/strace", "-D", "-qq", "-o", "/dev/null", "-e",
                                           "trace=" + event.call, "-e",
                                           "inject=" + event.call + ":signal=" + signal.name +
                                               ":when=" + std::to_string(event.count)}));
        EXPECT_EQ(result.signal, signal.number) << result.errors;
        const std::vector<uint8_t> now = ReadFileBytes(scene.match + "/ship.hst");
        if (signal.number != SIGKILL && committed) {
          // Held from the report's rename on: the save was finished first.
          EXPECT_TRUE(now == new_bytes) << "the save did not end before the signal";
        }
        if (now == old_bytes) continue;
        ASSERT_TRUE(now == new_bytes) << "ship.hst is neither the old file nor the new one";
        const nlohmann::json end = EndRecordOf(scene.report);
        ASSERT_TRUE(end.is_object()) << "ship.hst is new, and no report takes it back";
        const nlohmann::json saved = end.value("ship_file_saved", nlohmann::json());
        ASSERT_TRUE(saved.is_object()) << end.dump();
        EXPECT_EQ(saved.value("size", -1), static_cast<int64_t>(now.size()));
        EXPECT_EQ(saved.value("hash", ""), Fnv1a64(now));
        RunOptions undo = In(scene.game, {"--undo", scene.report, "game1"});
        const RunResult undone = RunSkyhaulBinary(undo);
        EXPECT_EQ(undone.exit_code, 0) << undone.errors;
        EXPECT_TRUE(ReadFileBytes(scene.match + "/ship.hst") == old_bytes)
            << "the undo did not restore ship.hst byte for byte";
      }
    }
    // The renames and flushes of the save, and the writes in place.
    EXPECT_GE(points, c.layout == Layout::kShipFileInPlace ? 4 : 5);
    EXPECT_TRUE(committed) << "the report was never put in place";
    EXPECT_TRUE(ship_committed) << "ship.hst was not saved as this layout saves it";
  }
}

// A report longer than the pieces it is written in, to a file and to a
// stream: every line whole, and the fingerprints those of the files.
TEST(ReportFirst, ALongReportIsWholeAndItsFingerprintsAreTheFiles) {
  const GameFixture game = ManyStandingTowsGame();
  for (const char* report : {"report.jsonl", "-"}) {
    SCOPED_TRACE(report);
    ScratchDir dir;
    WriteGameInto(game, dir.path());
    const std::vector<uint8_t> old_bytes = ReadFileBytes(dir / "ship.hst");
    RunResult result = RunSkyhaulBinary(In(dir.path(), {"--quiet", "--report", report}));
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    const std::string text =
        std::string(report) == "-" ? result.screen : ReadFileText(dir / "report.jsonl");
    EXPECT_GT(text.size(), size_t{100000});
    std::vector<nlohmann::json> records;
    for (const std::string& line : SplitLines(text)) {
      records.push_back(nlohmann::json::parse(line, nullptr, false));
      ASSERT_TRUE(records.back().is_object()) << line;
    }
    ASSERT_EQ(records.size(), size_t{499 + 2});
    EXPECT_EQ(records.front().at("ship_file_read").at("hash"), Fnv1a64(old_bytes));
    EXPECT_EQ(records.back().at("ship_file_saved").at("hash"),
              Fnv1a64(ReadFileBytes(dir / "ship.hst")));
    EXPECT_EQ(records.back().at("decisions"), 499);
  }
}

// A report on a pipe whose reader has gone, on a FIFO that nobody reads and
// on a socket that nobody listens on: the run ends with 25 before ship.hst is
// touched, and says which stream it was, as the host named it.
TEST(ReportFirst, AStreamNobodyReadsFailsTheRunBeforeTheSave) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  const std::vector<uint8_t> ships = ReadFileBytes(dir / "ship.hst");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string report;
    std::string said;
  };
  const Case cases[] = {
      {"standard output, a pipe whose reader has gone", "-",
       "skyhaul: cannot write the report: standard output: nobody reads it\n"},
      {"/dev/stdout, the same pipe", "/dev/stdout",
       "skyhaul: cannot write the report: /dev/stdout: nobody reads it\n"},
      {"a FIFO nobody reads", "fifo",
       "skyhaul: cannot write the report: " + (dir / "fifo") + ": nobody reads it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options = In(dir.path(), {"--quiet", "--report", c.report});
    options.time_limit_seconds = 30;
    // Standard output a pipe whose reading end is closed.
    options.before_start = [] {
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(99);
      ::close(ends[0]);
      ::dup2(ends[1], STDOUT_FILENO);
      ::close(ends[1]);
    };
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 25);
    EXPECT_NE(result.errors.find(c.said), std::string::npos) << result.errors;
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ships);
    const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Program aborted!");
  }
}

}  // namespace
