// Whole runs on the game's files: what a run opens each file for, where its
// log goes, and what every failing file operation of a run ends with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "files/data_files.h"
#include "run/driver.h"
#include "tests/support/test_run.h"

namespace {

std::vector<uint8_t> WithTail(std::vector<uint8_t> bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Without a tow order a run changes no byte of ship.hst and logs only its
// two opening lines.
TEST(Run, NoTowOrderGivesTheSameBytes) {
  TestRun run;
  GameFixture game = OverviewGame();
  for (FixtureShip& ship : game.ships) ship.mission = 0;
  run.Write(game);
  std::vector<uint8_t> before = ReadFileBytes(run.dir / "ship.hst");
  EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 0);
  EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), before);
  EXPECT_EQ(run.LogLines().size(), 2U);
}

// The log goes to the match directory, wherever the game's files are found:
// here both are in the game directory alone.
TEST(Run, TheLogIsMadeInTheMatchDirectory) {
  TestRun run;
  ASSERT_TRUE(MakeDirectory(run.dir / "match"));
  run.Write(OverviewGame());
  std::vector<uint8_t> before = ReadFileBytes(run.dir / "ship.hst");
  EXPECT_EQ(RunSkyhaul(*run.state, {run.dir.path(), run.dir / "match"}), 0);
  EXPECT_NE(ReadFileBytes(run.dir / "ship.hst"), before);
  EXPECT_EQ(EntriesOf(run.dir / "match"), (std::set<std::string>{"Skyhaul.log"}));
}

// What a run opens each file for, and what it does about the log: a dry run
// opens both game files for reading and only asks whether the log could be
// made; a real run opens a file for writing only to save ship.hst.
TEST(Run, OnlyTheSaveOpensAFileForWriting) {
  struct Case {
    bool dry_run;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {true, {"asks about Skyhaul.log", "reads ship.hst", "reads hullspec.dat"}},
      {false,
       {"makes Skyhaul.log", "reads ship.hst", "reads hullspec.dat", "reads and writes ship.hst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dry_run ? "dry run" : "real run");
    TestRun run;
    run.Write(OverviewGame());
    std::vector<std::string> parameters = run.Parameters();
    if (c.dry_run) parameters.insert(parameters.begin(), "--dry-run");
    ASSERT_EQ(RunSkyhaul(*run.state, parameters), 0);
    std::vector<std::string> steps;
    for (const FaultyFileSystem::Operation& o : run.platform->files.log) {
      if (o.op == FileOp::kCanCreate) steps.push_back("asks about " + o.file);
      if (o.op == FileOp::kCreate) steps.push_back("makes " + o.file);
      if (o.op == FileOp::kOpen) {
        steps.push_back((o.mode == OpenMode::kRead ? "reads " : "reads and writes ") + o.file);
      }
    }
    EXPECT_EQ(steps, c.steps);
  }
}

// Where the log could not be made, a dry run ends with 15 before it loads
// the game, with the real run's lines on the screen, and makes no log.
TEST(Run, ADryRunEndsWith15WhereTheLogCouldNotBeMade) {
  int asks = 0;  // the number of the operation that asks about the log
  {
    TestRun clean;
    clean.Write(OverviewGame());
    ASSERT_EQ(RunSkyhaul(*clean.state, {"--dry-run", clean.dir.path()}), 0);
    const std::vector<FaultyFileSystem::Operation>& log = clean.platform->files.log;
    for (size_t i = 0; i < log.size() && asks == 0; ++i) {
      if (log[i].op == FileOp::kCanCreate) asks = static_cast<int>(i + 1);
    }
  }
  ASSERT_NE(asks, 0);
  TestRun run;
  run.Write(OverviewGame());
  run.platform->files.fail_at = asks;
  EXPECT_EQ(RunSkyhaul(*run.state, {"--dry-run", run.dir.path()}), 15);
  EXPECT_EQ(run.platform->console.output,
            "\nError opening file 'Skyhaul.log'.\nProgram aborted!\n"
            "Press any key to continue ...\n");
  EXPECT_EQ(EntriesOf(run.dir.path()), (std::set<std::string>{"hullspec.dat", "ship.hst"}));
}

// The exit code that a failure of each operation of a clean run ends with:
// 0 where the run goes on without it (a lock another run held for a moment,
// a failed positioning the save does not use, no file to replace the ship
// file with, a step of the replacement that the place refused).
std::vector<int> ExpectedCodes(const std::vector<FaultyFileSystem::Operation>& operations,
                               FileProblem step_failure) {
  std::vector<int> codes;
  int ship_file_opens = 0;  // 1 while loading, 2 while saving
  bool positioned = false;  // the save's positioning, done before its own seeks
  for (const FaultyFileSystem::Operation& o : operations) {
    int code = 0;
    if (o.file == "Skyhaul.log") {
      code = o.op == FileOp::kCreate ? 15 : o.op == FileOp::kWrite ? 16 : 19;
    } else if (o.file == "hullspec.dat") {
      code = o.op == FileOp::kOpen ? 13 : o.op == FileOp::kClose ? 18 : 14;
    } else if (o.file == "ship.hst" && o.op == FileOp::kOpen) {
      ++ship_file_opens;
      code = 10;
    } else if (o.file == "ship.hst" && ship_file_opens == 1) {
      code = o.op == FileOp::kClose ? 17 : 11;
    } else if (o.file == "ship.hst") {
      if (o.op == FileOp::kSeek && !positioned) {
        positioned = true;
      } else if (o.op == FileOp::kSeek || o.op == FileOp::kRead) {
        code = 11;
      } else if (o.op == FileOp::kClose) {
        code = 17;
      }
    } else if (o.file == "replacement" && step_failure == FileProblem::kSystem) {
      code = o.op == FileOp::kCommitReplacement ? 17 : 12;
    }
    codes.push_back(code);
  }
  return codes;
}

// The messages of the file errors, written out here rather than taken from
// the program, so that a changed text fails.
std::string FileErrorMessage(int code) {
  switch (code) {
    case 10: return "Error opening file 'ship.hst'.";
    case 11: return "Error reading file 'ship.hst'.";
    case 12: return "Error writing to file 'ship.hst'.";
    case 13: return "Error opening file 'hullspec.dat'.";
    case 14: return "Error reading file 'hullspec.dat'.";
    case 15: return "Error opening file 'Skyhaul.log'.";
    case 16: return "Error writing to file 'Skyhaul.log'.";
    case 17: return "Error closing file 'ship.hst'.";
    case 18: return "Error closing file 'hullspec.dat'.";
    case 19: return "Error closing file 'Skyhaul.log'.";
    default: return "no file error " + std::to_string(code);
  }
}

// How the line on standard error of a failure with `code` begins.
std::string ExpectedReasonStart(int code) {
  switch (code) {
    case 10: return "skyhaul: cannot open ship.hst";
    case 11: return "skyhaul: cannot read ship.hst: ";
    case 12: return "skyhaul: cannot write ship.hst: ";
    case 13: return "skyhaul: cannot open hullspec.dat: ";
    case 14: return "skyhaul: cannot read hullspec.dat: ";
    case 15: return "skyhaul: cannot create Skyhaul.log: ";
    case 16: return "skyhaul: cannot write Skyhaul.log: ";
    case 17: return "skyhaul: cannot close ";
    case 18: return "skyhaul: cannot close hullspec.dat: ";
    case 19: return "skyhaul: cannot close Skyhaul.log: ";
    default: return "?";
  }
}

void FailEachFileOperationInTurn(FileProblem step_failure) {
  GameFixture game = OverviewGame();
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;
  int operations = 0;
  std::vector<int> expected_codes;
  std::vector<std::string> full_log;
  {
    TestRun clean;
    clean.Write(game);
    old_bytes = WithTail(ReadFileBytes(clean.dir / "ship.hst"), "tail");
    ASSERT_TRUE(WriteFileBytes(clean.dir / "ship.hst", old_bytes));
    ASSERT_EQ(RunSkyhaul(*clean.state, clean.Parameters()), 0);
    new_bytes = ReadFileBytes(clean.dir / "ship.hst");
    operations = clean.platform->files.operations();
    expected_codes = ExpectedCodes(clean.platform->files.log, step_failure);
    full_log = clean.LogLines();
  }
  ASSERT_NE(old_bytes, new_bytes);
  ASSERT_GT(operations, 10);
  std::set<int> codes_seen;
  for (int fail_at = 1; fail_at <= operations; ++fail_at) {
    SCOPED_TRACE("failing operation " + std::to_string(fail_at));
    TestRun run;
    run.Write(game);
    ASSERT_TRUE(WriteFileBytes(run.dir / "ship.hst", old_bytes));
    run.platform->files.fail_at = fail_at;
    run.platform->files.step_failure = step_failure;
    const int code = RunSkyhaul(*run.state, run.Parameters());
    codes_seen.insert(code);
    EXPECT_EQ(code, expected_codes[static_cast<size_t>(fail_at - 1)]);

    std::vector<uint8_t> now = ReadFileBytes(run.dir / "ship.hst");
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    std::set<std::string> entries = EntriesOf(run.dir.path());
    entries.erase("Skyhaul.log");
    EXPECT_EQ(entries, (std::set<std::string>{"hullspec.dat", "ship.hst"}));

    // One line on standard error says what failed, and the system's reason
    // for the step made to fail.
    const std::string& said = run.platform->console.diagnostics;
    if (code == 0) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said.rfind(ExpectedReasonStart(code), 0), 0U) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(": " + SystemErrorText(kInjectedSystemError)), std::string::npos) << said;
    }

    std::vector<std::string> log = run.LogLines();
    const std::string message = FileErrorMessage(code);
    switch (code) {
      case 0:  // a failure the save works around: it writes in place
      case 19:
        EXPECT_EQ(now, new_bytes);
        EXPECT_EQ(log, full_log);
        break;
      case 15:
        EXPECT_FALSE(FileExists(run.dir / "Skyhaul.log"));
        EXPECT_EQ(now, old_bytes);
        break;
      case 16:
        EXPECT_EQ(now, old_bytes);
        EXPECT_EQ(run.LogText().find("Program aborted!"), std::string::npos);
        break;
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 17:
      case 18: {
        ASSERT_GE(log.size(), 5U);
        std::vector<std::string> block(log.end() - 3, log.end());
        EXPECT_EQ(block, (std::vector<std::string>{"", message, "Program aborted!"}));
        EXPECT_EQ(log.front(), full_log.front());
        if (code == 11 || code == 13 || code == 14 || code == 18) {
          EXPECT_EQ(now, old_bytes);
        }
        break;
      }
      default: ADD_FAILURE() << "exit code " << code;
    }
  }
  const std::set<int> all_codes = {0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const std::set<int> refused_codes = {0, 10, 11, 13, 14, 15, 16, 17, 18, 19};
  EXPECT_EQ(codes_seen, step_failure == FileProblem::kSystem ? all_codes : refused_codes);
}

// Fails every file operation of a whole run in turn, each step of the
// replacement once as lost data and once as refused by the place: each
// failure ends with its code and its lines in the log, and ship.hst is either
// untouched or wholly the new contents, with nothing left beside it.
TEST(Run, FailingEachFileOperationInTurn) {
  for (FileProblem step_failure : {FileProblem::kSystem, FileProblem::kRefused}) {
    SCOPED_TRACE(step_failure == FileProblem::kSystem ? "data lost" : "refused by the place");
    FailEachFileOperationInTurn(step_failure);
  }
}

// Each failing operation on the report ends the run with 25, and the log
// says so last; ship.hst stays untouched, putting the report in place
// included, since that comes before ship.hst changes.
TEST(Run, AReportThatFailsIsTheLogsLastWord) {
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;
  std::vector<FaultyFileSystem::Operation> operations;
  std::vector<std::string> decisions;
  {
    TestRun clean;
    clean.Write(OverviewGame());
    old_bytes = ReadFileBytes(clean.dir / "ship.hst");
    ASSERT_EQ(RunSkyhaul(*clean.state, {"--report", clean.dir / "r.jsonl", clean.dir.path()}), 0);
    new_bytes = ReadFileBytes(clean.dir / "ship.hst");
    operations = clean.platform->files.log;
    decisions = clean.LogLines();
  }
  ASSERT_NE(old_bytes, new_bytes);
  int report_operations = 0;
  for (size_t i = 0; i < operations.size(); ++i) {
    if (operations[i].file != "new version") continue;
    ++report_operations;
    SCOPED_TRACE("failing operation " + std::to_string(i + 1));
    TestRun run;
    run.Write(OverviewGame());
    run.platform->files.fail_at = static_cast<int>(i + 1);
    EXPECT_EQ(RunSkyhaul(*run.state, {"--report", run.dir / "r.jsonl", run.dir.path()}), 25);
    const std::string& said = run.platform->console.diagnostics;
    EXPECT_EQ(said.rfind("skyhaul: cannot write the report: ", 0), 0U) << said;
    EXPECT_NE(said.find(": " + SystemErrorText(kInjectedSystemError) + "\n"), std::string::npos)
        << said;
    EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), old_bytes);
    EXPECT_EQ(EntriesOf(run.dir.path()),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
    std::vector<std::string> expected = decisions;
    expected.insert(expected.end(), {"", "Error writing to the report file.", "Program aborted!"});
    std::vector<std::string> log = run.LogLines();
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_TRUE(std::equal(log.begin() + 2, log.end(), expected.begin() + 2));
  }
  EXPECT_GE(report_operations, 3);  // written, flushed, put in place
}

}  // namespace
