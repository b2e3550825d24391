// What the built program flushes to the disk, and when, seen by strace: a
// report is whole, flushed, renamed and its directory flushed before
// ship.hst's new version can be seen under ship.hst's name, whether by its
// rename or by its records written in place. Both new files' writing to the
// disk starts before the first flush, so that the two go together.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"
#include "tools/fixture_games.h"

namespace {

std::string TracedAbsolute(const std::string& dir, const std::string& path) {
  std::string full = dir;
  full += '/';
  full += path;
  return full;
}

enum class Layout {
  kPlain,
  kShipFileInPlace,  // ship.hst has a second name, so its records go into it in place
  kReportInPlace,    // the report's rename is refused (as a report mounted there is)
};

TEST(Flushes, TheReportIsInPlaceAndOnTheDiskBeforeShipHstChanges) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  struct Case {
    const char* name;
    std::vector<std::string> options;  // $MATCH and $ROOT stand for those directories
    std::vector<std::string> flushes;
    Layout layout = Layout::kPlain;
    int exit_code = 0;
    const char* failed_rename = nullptr;  // the rename that fails, as strace injects it
  };
  const Case cases[] = {
      {"no report", {}, {"ship.hst flushed", "ship.hst renamed", "directory flushed"}},
      {"a report beside ship.hst, named from the directory the run is in",
       {"--report", "game1/report.jsonl"},
       {"report writeback started", "ship.hst writeback started", "report flushed",
        "report renamed", "directory flushed", "ship.hst flushed", "ship.hst renamed",
        "directory flushed"}},
      {"a report beside ship.hst, by its full path",
       {"--report", "$MATCH/report.jsonl"},
       {"report writeback started", "ship.hst writeback started", "report flushed",
        "report renamed", "directory flushed", "ship.hst flushed", "ship.hst renamed",
        "directory flushed"}},
      {"a report in another directory",
       {"--report", "$ROOT/report.jsonl"},
       {"report writeback started", "ship.hst writeback started", "report flushed",
        "report renamed", "report's directory flushed", "ship.hst flushed", "ship.hst renamed",
        "ship.hst's directory flushed"}},
      {"a report of --report-dir, in ship.hst's directory",
       {"--report-dir", "$MATCH"},
       {"report writeback started", "ship.hst writeback started", "report flushed",
        "report renamed", "directory flushed", "ship.hst flushed", "ship.hst renamed",
        "directory flushed"}},
      {"a dry run with a report beside ship.hst",
       {"--dry-run", "--report", "game1/report.jsonl"},
       {"report writeback started", "report flushed", "report renamed", "directory flushed"}},
      {"ship.hst written in place",
       {"--report", "game1/report.jsonl"},
       {"report writeback started", "report flushed", "report renamed", "directory flushed",
        "ship.hst written in place", "ship.hst flushed in place"},
       Layout::kShipFileInPlace},
      {"the report written in place",
       {"--report", "game1/report.jsonl"},
       {"report writeback started", "ship.hst writeback started", "report flushed",
        "report written in place", "report flushed in place", "ship.hst flushed",
        "ship.hst renamed", "directory flushed"},
       Layout::kReportInPlace,
       0,
       "error=EXDEV:when=1"},
      // The run ends with 25, and ship.hst is neither renamed nor written.
      {"a report whose rename fails",
       {"--report", "game1/report.jsonl"},
       {"report writeback started", "ship.hst writeback started", "report flushed"},
       Layout::kPlain,
       25,
       "error=EIO:when=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    TracedGame made;
    ASSERT_NO_FATAL_FAILURE(MakeTracedGame(root, c.layout == Layout::kShipFileInPlace, made));
    const std::string& game = made.game;
    const std::string& match = made.match;
    if (c.layout == Layout::kReportInPlace) {
      ASSERT_TRUE(WriteFileText(match + "/report.jsonl", "an earlier report\n"));
    }
    const std::string trace = root / "flushes.trace";
    RunOptions options = In(game);
    TracedFiles files{game, match + "/ship.hst", ""};
    for (std::string option : c.options) {
      for (const auto& [mark, dir] : {std::pair<std::string, std::string>{"$MATCH", match},
                                      std::pair<std::string, std::string>{"$ROOT", root.path()}}) {
        if (option.rfind(mark, 0) == 0) option.replace(0, mark.size(), dir);
      }
      if (options.arguments.size() == 1 && options.arguments.back() == "--report") {
        files.report = option[0] == '/' ? option : TracedAbsolute(game, option);
      }
      options.arguments.push_back(option);
    }
    options.arguments.push_back("game1");
    options.run_under = {"/usr/bin/strace", "-qq", "-e", kTracedCalls, "-o", trace};
    if (c.failed_rename != nullptr) {
      // A machine without a rename call (arm64) renames with renameat, which
      // its emulator makes here as it is; strace counts each call apart.
      options.run_under.insert(options.run_under.end() - 2,
                               {"-e", std::string("inject=rename,renameat:") + c.failed_rename});
    }
    options.before_start = NoLeakCheckWhileTraced;
    const RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, c.exit_code) << result.screen << result.errors;
    EXPECT_EQ(WhatOf(TraceEventsOf(ReadFileText(trace), files)), c.flushes);
  }
}

}  // namespace
