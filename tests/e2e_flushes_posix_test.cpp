// What the built program flushes to the disk, and when, seen by strace: a
// report is on the disk before ship.hst is renamed, and where the report
// sits beside ship.hst, one flush of their directory, after both renames,
// covers both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tools/fixture_games.h"

namespace {

bool CanTrace() {
  return ::access("/usr/bin/strace", X_OK) == 0 &&
         std::system("/usr/bin/strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

// The quoted strings of a trace line, in order (the test's paths hold no
// quote).
std::vector<std::string> QuotedIn(const std::string& line) {
  std::vector<std::string> quoted;
  for (size_t open = line.find('"'); open != std::string::npos;) {
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    quoted.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return quoted;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the flushes and renames of a trace of open, fsync, rename and close
// (strace -f) did, one event a call:
//   report flushed, ship.hst flushed, directory flushed,
//   report renamed, ship.hst renamed
std::vector<std::string> FlushesOf(const std::string& trace) {
  std::vector<std::string> events;
  std::map<int, std::string> open_files;  // what each descriptor is, by the events' names
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t call = line.find_first_not_of("0123456789 ");
    const size_t result = line.rfind(" = ");
    if (call == std::string::npos || result == std::string::npos) continue;
    const std::string name = line.substr(call, line.find('(', call) - call);
    const int value = std::atoi(line.c_str() + result + 3);
    const std::vector<std::string> paths = QuotedIn(line);
    if ((name == "open" || name == "openat") && value >= 0 && !paths.empty()) {
      const std::string& path = paths.front();
      open_files[value] = line.find("O_DIRECTORY") != std::string::npos          ? "directory"
                          : path.find(".report.skyhaul-") != std::string::npos   ? "report"
                          : path.find(".ship.hst.skyhaul-") != std::string::npos ? "ship.hst"
                                                                                 : "other";
    } else if (name == "close") {
      open_files.erase(std::atoi(line.c_str() + line.find('(') + 1));
    } else if (name == "fsync" && value == 0) {
      const auto file = open_files.find(std::atoi(line.c_str() + line.find('(') + 1));
      if (file != open_files.end()) events.push_back(file->second + " flushed");
    } else if (name.rfind("rename", 0) == 0 && value == 0 && paths.size() == 2) {
      events.push_back(EndsWith(paths[1], "/ship.hst") ? "ship.hst renamed" : "report renamed");
    }
  }
  return events;
}

TEST(Flushes, OneDirectoryFlushCoversAReportBesideShipHst) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  struct Case {
    const char* name;
    std::vector<std::string> options;  // $MATCH and $ROOT stand for those directories
    std::vector<std::string> flushes;
    int exit_code = 0;
    const char* failed_rename = nullptr;  // the rename that fails, as strace injects it
  };
  const Case cases[] = {
      {"no report", {}, {"ship.hst flushed", "ship.hst renamed", "directory flushed"}},
      {"a report beside ship.hst, named from the directory the run is in",
       {"--report", "game1/report.jsonl"},
       {"report flushed", "ship.hst flushed", "ship.hst renamed", "report renamed",
        "directory flushed"}},
      {"a report beside ship.hst, by its full path",
       {"--report", "$MATCH/report.jsonl"},
       {"report flushed", "ship.hst flushed", "ship.hst renamed", "report renamed",
        "directory flushed"}},
      {"a report in another directory",
       {"--report", "$ROOT/report.jsonl"},
       {"report flushed", "ship.hst flushed", "ship.hst renamed", "report renamed",
        "directory flushed", "directory flushed"}},
      {"a dry run with a report beside ship.hst",
       {"--dry-run", "--report", "game1/report.jsonl"},
       {"report flushed", "report renamed", "directory flushed"}},
      // The run ends with 25, and ship.hst's rename is still flushed.
      {"a report whose rename fails",
       {"--report", "game1/report.jsonl"},
       {"report flushed", "ship.hst flushed", "ship.hst renamed", "directory flushed"},
       25,
       "when=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    const std::string game = root / "game";
    const std::string match = game + "/game1";
    ASSERT_TRUE(MakeDirectory(game));
    ASSERT_TRUE(MakeDirectory(match));
    WriteGameInto(OverviewGame(), match);
    const std::string trace = root / "flushes.trace";
    RunOptions options = In(game);
    for (std::string option : c.options) {
      for (const auto& [mark, dir] : {std::pair<std::string, std::string>{"$MATCH", match},
                                      std::pair<std::string, std::string>{"$ROOT", root.path()}}) {
        if (option.rfind(mark, 0) == 0) option.replace(0, mark.size(), dir);
      }
      options.arguments.push_back(option);
    }
    options.arguments.push_back("game1");
    options.run_under = {"/usr/bin/strace",
                         "-f",
                         "-qq",
                         "-e",
                         "trace=open,openat,fsync,rename,renameat,renameat2,close",
                         "-o",
                         trace};
    if (c.failed_rename != nullptr) {
      // A machine without a rename call (arm64) renames with renameat, which
      // its emulator makes here as it is; strace counts each call apart.
      options.run_under.insert(
          options.run_under.end() - 2,
          {"-e", std::string("inject=rename,renameat:error=EIO:") + c.failed_rename});
    }
    options.before_start = NoLeakCheckWhileTraced;
    const RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, c.exit_code) << result.screen << result.errors;
    EXPECT_EQ(FlushesOf(ReadFileText(trace)), c.flushes);
  }
}

}  // namespace
