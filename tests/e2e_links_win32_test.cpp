// Links in the places of the files a run makes (the log, the lock, the
// temporary files, the report): none of them is opened through, and what a
// link leads to is never written, emptied or deleted. A link of Windows' own
// is removed as itself and the file made anew. Under Wine a POSIX link opens
// as what it leads to and would be removed only with it, so it is left as it
// is: the log's ends the run with 15 and says so, the lock's leaves the run
// without the game's lock, a temporary name's is passed over.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

// The game directory holds hullspec.dat, its match directory game1 the
// ship.hst to settle and a file of the host's own.
struct LinkedGame {
  LinkedGame() {
    WriteGameInto(SampleGame(), dir.path());
    EXPECT_TRUE(MakeDirectory(dir / "game1"));
    EXPECT_TRUE(MakeDirectory(dir / "game1/sub"));
    EXPECT_EQ(std::rename((dir / "ship.hst").c_str(), (dir / "game1/ship.hst").c_str()), 0);
    EXPECT_TRUE(WriteFileText(dir / "game1/other.txt", "the host's own\r\n"));
    ship_file = ReadFileBytes(dir / "game1/ship.hst");
    hull_file = ReadFileBytes(dir / "hullspec.dat");
  }
  ~LinkedGame() { RemovePosixLinks(dir.path()); }
  LinkedGame(const LinkedGame&) = delete;
  LinkedGame& operator=(const LinkedGame&) = delete;
  RunResult Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"/no1", "game1"});
    RunOptions options = In(dir.path(), arguments);
    options.time_limit_seconds = 60;
    return RunSkyhaulBinary(options);
  }
  void ExpectOthersUntouched() const {
    EXPECT_EQ(ReadFileBytes(dir / "hullspec.dat"), hull_file);
    EXPECT_EQ(ReadFileText(dir / "game1/other.txt"), "the host's own\r\n");
  }
  ScratchDir dir;
  std::vector<uint8_t> ship_file;
  std::vector<uint8_t> hull_file;
};

// What a link may lead to, as the link holds it (relative to game1), and
// as the file the test checks.
struct Target {
  const char* what;
  const char* in_link;
  const char* file;  // relative to the scratch folder; empty: leads nowhere
  bool directory;
};

const Target kTargets[] = {
    {"the game directory's hullspec.dat", "..\\hullspec.dat", "hullspec.dat", false},
    {"a file of the host's own", "other.txt", "game1/other.txt", false},
    {"nothing", "nowhere.txt", "", false},
    {"a folder", "sub", "game1/sub", true},
};

const char kLeftAlone[] = ", which this system cannot remove without removing what it leads to";
const char kLeadsNowhere[] =
    "a link that leads nowhere, which this system can neither open nor remove";

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

TEST(LinkInTheLogsPlace, IsNeverOpenedThrough) {
  for (const Target& target : kTargets) {
    for (bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(target.what) + (dry_run ? ", dry run" : ""));
      LinkedGame game;
      const std::string log = game.dir / "game1/Skyhaul.log";
      const LinkKind kind = MakeSymbolicLink(log, target.in_link, target.directory);
      if (kind == LinkKind::kNone) GTEST_SKIP() << "no symbolic links can be made here";
      RunResult result =
          game.Run(dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
      game.ExpectOthersUntouched();
      if (kind == LinkKind::kWindows) {
        EXPECT_EQ(result.exit_code, 0) << result.errors;
        if (!dry_run) {
          if (*target.file != '\0') {
            EXPECT_FALSE(IsLinkTo(log, NameOf(target.file))) << "the link made way for a log";
          }
          EXPECT_EQ(LogWithoutTime(log),
                    Join(kOpeningLine, SampleGameDecisions(/*one_engine_tow=*/false)));
        }
        continue;
      }
      // A link that leads nowhere looks missing to Wine; only its creation
      // finds it, which a dry run never tries.
      const bool nowhere = *target.file == '\0';
      if (dry_run && nowhere) {
        EXPECT_EQ(result.exit_code, 0) << result.errors;
        continue;
      }
      EXPECT_EQ(result.exit_code, 15) << result.screen << result.errors;
      EXPECT_NE(result.screen.find("\nError opening file 'Skyhaul.log'.\nProgram aborted!\n"),
                std::string::npos)
          << result.screen;
      const std::string reason =
          nowhere ? std::string("present, but ") + kLeadsNowhere
                  : "present, but a link to " + WindowsForm(game.dir / target.file) + kLeftAlone;
      EXPECT_EQ(result.errors, std::string("skyhaul: ") +
                                   (dry_run ? "a real run could not create" : "cannot create") +
                                   " Skyhaul.log: " + WindowsForm(log) + ": " + reason + "\n");
      EXPECT_EQ(ReadFileBytes(game.dir / "game1/ship.hst"), game.ship_file);
      if (!nowhere) {
        EXPECT_TRUE(IsLinkTo(log, NameOf(target.file)));
      }
    }
  }
}

TEST(LinkInTheLocksPlace, NeverCostsAFile) {
  const Target targets[] = {
      {"ship.hst", "ship.hst", "game1/ship.hst", false},
      {"the game directory's hullspec.dat", "..\\hullspec.dat", "hullspec.dat", false},
      {"nothing", "nowhere.txt", "", false},
  };
  for (const Target& target : targets) {
    SCOPED_TRACE(target.what);
    LinkedGame game;
    const std::string lock = game.dir / "game1/Skyhaul.lock";
    const LinkKind kind = MakeSymbolicLink(lock, target.in_link, target.directory);
    if (kind == LinkKind::kNone) GTEST_SKIP() << "no symbolic links can be made here";
    RunResult result = game.Run({});
    EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
    EXPECT_TRUE(SameShipFile(ReadFileBytes(game.dir / "game1/ship.hst"), SampleShipFileAfterRun()));
    game.ExpectOthersUntouched();
    if (kind == LinkKind::kWindows) {
      EXPECT_EQ(result.errors, "");
      EXPECT_FALSE(FileExists(lock)) << "the link made way for a lock, which went with the run";
      continue;
    }
    const bool nowhere = *target.file == '\0';
    const std::string reason =
        nowhere ? std::string(kLeadsNowhere)
                : "a link to " + WindowsForm(game.dir / target.file) + kLeftAlone;
    EXPECT_EQ(result.errors, "skyhaul: warning: " + WindowsForm(lock) + ": " + reason +
                                 "; the run goes on without the game's lock\n");
    if (!nowhere) {
      EXPECT_TRUE(IsLinkTo(lock, NameOf(target.file)));
    }
  }
}

// A second name of ship.hst is no lock: locking its first byte would keep
// the run from reading it, and the lock's end would take that name.
TEST(LinkInTheLocksPlace, ASecondNameOfShipHstIsLeftAlone) {
  LinkedGame game;
  const std::string lock = game.dir / "game1/Skyhaul.lock";
  ASSERT_TRUE(
      ::CreateHardLinkW(Wide(lock).c_str(), Wide(game.dir / "game1/ship.hst").c_str(), nullptr));
  RunResult result = game.Run({});
  EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
  EXPECT_EQ(result.errors, "skyhaul: warning: " + WindowsForm(lock) +
                               ": a name of a file that has 2 names, which the lock never takes; "
                               "the run goes on without the game's lock\n");
  EXPECT_TRUE(SameShipFile(ReadFileBytes(game.dir / "game1/ship.hst"), SampleShipFileAfterRun()));
  // Written in place, for both of its names.
  EXPECT_EQ(ReadFileBytes(lock), ReadFileBytes(game.dir / "game1/ship.hst"));
}

// The names of the temporary files: a link there is no remains of a run.
TEST(LinkInATemporaryFilesPlace, IsPassedOverOrRemovedAlone) {
  struct Case {
    const char* what;
    const char* name;
    const char* in_link;
    const char* file;
    bool report;
  };
  const Case cases[] = {
      {"ship.hst's temporary name to hullspec.dat", ".ship.hst.skyhaul-1", "..\\hullspec.dat",
       "hullspec.dat", false},
      {"ship.hst's temporary name to another file", ".ship.hst.skyhaul-1", "other.txt",
       "game1/other.txt", false},
      {"the report's temporary name to ship.hst", ".report.skyhaul-1", "ship.hst", "game1/ship.hst",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkedGame game;
    const std::string link = game.dir / (std::string("game1/") + c.name);
    const LinkKind kind = MakeSymbolicLink(link, c.in_link, false);
    if (kind == LinkKind::kNone) GTEST_SKIP() << "no symbolic links can be made here";
    RunResult result =
        game.Run(c.report ? std::vector<std::string>{"--report", "game1\\report.jsonl"}
                          : std::vector<std::string>{});
    EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(SameShipFile(ReadFileBytes(game.dir / "game1/ship.hst"), SampleShipFileAfterRun()));
    game.ExpectOthersUntouched();
    if (c.report) {
      EXPECT_EQ(ReadFileText(game.dir / "game1/report.jsonl").rfind("{\"record\":\"run\"", 0), 0U);
    }
    if (kind == LinkKind::kWindows) {
      EXPECT_FALSE(FileExists(link));
    } else {
      EXPECT_TRUE(IsLinkTo(link, NameOf(c.file)));
    }
  }
}

// The report's own name: the link is replaced, never what it leads to.
TEST(LinkInTheReportsPlace, IsReplacedItself) {
  LinkedGame game;
  const std::string report = game.dir / "game1/report.jsonl";
  const LinkKind kind = MakeSymbolicLink(report, "..\\hullspec.dat", false);
  if (kind == LinkKind::kNone) GTEST_SKIP() << "no symbolic links can be made here";
  RunResult result = game.Run({"--report", "game1\\report.jsonl"});
  EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
  EXPECT_EQ(result.errors, "");
  game.ExpectOthersUntouched();
  EXPECT_FALSE(IsLinkTo(report, "hullspec.dat"));
  EXPECT_EQ(ReadFileText(report).rfind("{\"record\":\"run\"", 0), 0U);
}

// A link of Windows' own in each place a run makes a file of its own is
// removed as itself, and the run goes on as without it.
TEST(LinkOfWindowsOwn, InEachPlaceIsRemovedAsItself) {
  for (const char* name : {"Skyhaul.log", "Skyhaul.lock", ".ship.hst.skyhaul-1"}) {
    SCOPED_TRACE(name);
    LinkedGame game;
    const std::string link = game.dir / (std::string("game1/") + name);
    if (!MakeWindowsLink(link, "..\\hullspec.dat", false)) {
      GTEST_SKIP() << "no link of Windows' own can be made here: under Wine "
                      "CreateSymbolicLinkW reports success and makes nothing, "
                      "FSCTL_SET_REPARSE_POINT is not supported and mklink makes no link; the "
                      "POSIX links that Wine shows are tested instead";
    }
    RunResult result = game.Run({});
    EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
    EXPECT_EQ(result.errors, "");
    game.ExpectOthersUntouched();
    EXPECT_TRUE(SameShipFile(ReadFileBytes(game.dir / "game1/ship.hst"), SampleShipFileAfterRun()));
    EXPECT_FALSE(IsLinkTo(link, "hullspec.dat"));
  }
}

}  // namespace
