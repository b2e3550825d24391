// Bad files and faults a test can make for real, through the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tools/game_writer.h"
#include "tools/test_files.h"

namespace {

// Both ships stand at 500 500, and ship 1 carries 2 in its TOW column, so a run that succeeds on
// this game ends its log with "Found a tow pair: 1 towing 2." and changes ship.hst. The tests
// below tell a completed run from an aborted one by these two effects, so a change to the table
// has to keep them.
GameFixture PairGame() {
  return GameOfTable(R"(
hull 15 2
#    NUMBER OWNER   X   Y WARP DX DY ENGINE HULL MISSION TOW FUEL
ship      1     1 500 500    5  0  0      5   15       7   2  100
ship      2     2 500 500    8 30 40      7   15       0   0  100
)");
}

// A game in `dir` that the user nobody may read and change.
void WriteOpenGame(const std::string& dir) {
  std::string error;
  ASSERT_TRUE(WriteGame(PairGame(), dir, error)) << error;
  // The modes are set with chmod after the files exist because the umask does not filter chmod, as
  // it does the mode given at creation. The directory itself must be writable too, since a run
  // adds Skyhaul.log to it.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  for (const char* name : {"/ship.hst", "/hullspec.dat"}) {
    ASSERT_EQ(::chmod((dir + name).c_str(), 0666), 0);
  }
}

std::string LastLogLine(const std::string& log_path) {
  std::vector<std::string> lines = SplitLogLines(ReadFileText(log_path));
  // A log without lines gives an empty string, so the caller's comparison fails with a message
  // instead of calling back() on an empty vector, which is undefined.
  return lines.empty() ? "" : lines.back();
}

TEST(Faults, TruncatedFiles) {
  struct Case {
    const char* file;
    off_t size;
    int exit_code;
  };
  // The sizes close in on the limit from both sides: ship.hst of 53501 bytes ends with 11 and one
  // byte more is accepted; hullspec.dat of 6299 bytes ends with 14 and 6300 is accepted.
  const Case cases[] = {
      {"ship.hst", 0, 11},     {"ship.hst", 1, 11},        {"ship.hst", 2, 11},
      {"ship.hst", 107, 11},   {"ship.hst", 53501, 11},    {"ship.hst", 53502, 0},
      {"hullspec.dat", 0, 14}, {"hullspec.dat", 6299, 14}, {"hullspec.dat", 6300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.size) + " bytes");
    ScratchDir dir;
    WriteOpenGame(dir.path());
    ASSERT_EQ(::truncate((dir / c.file).c_str(), c.size), 0);
    // Read after the cut, so an aborted run is held against the shortened file and must not have
    // padded or rewritten it.
    std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    RunResult result = RunSkyhaulBinary(In(dir.path()));
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.exit_code != 0) {
      EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
      EXPECT_EQ(SplitLogLines(ReadFileText(dir / "Skyhaul.log")).back(), "Program aborted!");
    } else {
      // A successful run may rewrite the ships, so only the length is compared here.
      EXPECT_EQ(ReadFileBytes(dir / "ship.hst").size(), before.size());
    }
  }
}

// Files that exist but do not open end with 10 or 13, distinct from the 11 and 14 that
// TruncatedFiles expects for files that are too short. Each case spoils the file in the match
// directory, its parent and the starting directory alike, so that no intact copy is left for the
// run to use instead.
TEST(Faults, FilesThatCannotBeOpened) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir&);
    int exit_code;
  };
  const Case cases[] = {
      {"read-only ship.hst in every place",
       [](const ScratchDir& d) {
         for (const char* place : {"game/match/ship.hst", "game/ship.hst", "ship.hst"}) {
           ASSERT_EQ(::chmod((d / place).c_str(), 0444), 0);
         }
       },
       10},
      {"a directory named ship.hst",
       [](const ScratchDir& d) {
         for (const char* place : {"game/match/ship.hst", "game/ship.hst", "ship.hst"}) {
           ASSERT_EQ(::unlink((d / place).c_str()), 0);
           ASSERT_TRUE(MakeDirectory(d / place));
         }
       },
       10},
      {"unreadable hullspec.dat",
       [](const ScratchDir& d) {
         for (const char* place :
              {"game/match/hullspec.dat", "game/hullspec.dat", "hullspec.dat"}) {
           ASSERT_EQ(::chmod((d / place).c_str(), 0), 0);
         }
       },
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "game"));
    ASSERT_TRUE(MakeDirectory(dir / "game/match"));
    for (const char* place : {"", "/game", "/game/match"}) WriteOpenGame(dir.path() + place);
    // Must follow WriteOpenGame, which would set the modes back to 0666.
    c.prepare(dir);
    RunOptions options = In(dir.path(), {dir / "game/match"});
    options.unprivileged = true;  // root may write any file
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, c.exit_code);
    std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "game/match/Skyhaul.log"));
    // Fatal on a mismatch, because log[3] below is read without a further check.
    ASSERT_EQ(log.size(), 5U);
    EXPECT_EQ(log[3], c.exit_code == 10 ? "Error opening file 'ship.hst'."
                                        : "Error opening file 'hullspec.dat'.");
  }
}

TEST(Faults, LongAndUnusualDirectoryNames) {
  ScratchDir dir;
  // A directory of more than 100 characters is refused before any file is
  // touched, here or in the directories its first 100 characters name.
  std::string deep = dir.path();
  // Each round adds the 8 characters of "/Sub Dir": from a scratch path of 20 characters, 13
  // rounds give 124, the first length above 120. Each level gets a game of its own, so a run that
  // went on with a shortened path could find one to work on and leave a log.
  while (deep.size() <= 120) {
    deep += "/Sub Dir";
    ASSERT_TRUE(MakeDirectory(deep));
    WriteOpenGame(deep);
  }
  RunResult result = RunSkyhaulBinary(In(dir.path(), {deep}));
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(result.screen.find("Usage: Skyhaul"), std::string::npos);
  // Climbs one directory per round by cutting at the last slash, and stops before the scratch
  // directory itself.
  for (std::string place = deep; place.size() > dir.path().size(); place.resize(place.rfind('/'))) {
    EXPECT_FALSE(FileExists(place + "/Skyhaul.log")) << place;
  }

  // Blanks, bytes beyond ASCII and upper-case letters, in a path that fits.
  const std::string odd = dir / "Gäme Één";
  ASSERT_TRUE(MakeDirectory(odd));
  WriteOpenGame(odd);
  std::vector<uint8_t> before = ReadFileBytes(odd + "/ship.hst");
  // The argument starts with a small g while the directory on disk has a capital one, so the run
  // succeeds only if the name is matched without regard to case.
  result = RunSkyhaulBinary(In(dir.path(), {"/BF0", "gäme Één"}));
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(LastLogLine(odd + "/Skyhaul.log"), "Found a tow pair: 1 towing 2.");
  EXPECT_NE(ReadFileBytes(odd + "/ship.hst"), before);
}

// The report takes the place of a regular file, or of a symbolic link (the
// link alone, never what it leads to). A FIFO or a device of its name stays:
// the null device takes the report, a FIFO without a reader and any other
// device end the run with 25 before ship.hst is touched.
struct ReportPlace {
  const char* what;
  bool (*make)(const std::string& path);  // makes what lies under the report's name
  int exit_code;
  bool replaced;  // by a regular file holding the report
};

// Runs the pair game with the given entry already lying at out.jsonl, then compares the entry, the
// ship file and the log with what the case expects. The exit code and `replaced` are checked
// separately because the null device gives a successful run whose entry still stays.
void RunWithReportAt(const ReportPlace& place) {
  SCOPED_TRACE(place.what);
  ScratchDir dir;
  WriteOpenGame(dir.path());
  // The link case points here; the unchanged text afterwards shows that the report was not written
  // through the link.
  ASSERT_TRUE(WriteFileText(dir / "elsewhere.txt", "kept\n"));
  ASSERT_TRUE(place.make(dir / "out.jsonl"));
  struct stat before {};
  // lstat looks at the entry itself; stat would fail on the dangling link and describe the target
  // of the other one.
  ASSERT_EQ(::lstat((dir / "out.jsonl").c_str(), &before), 0);
  const std::vector<uint8_t> ships = ReadFileBytes(dir / "ship.hst");

  RunOptions options = In(dir.path(), {"--report", "out.jsonl"});
  options.time_limit_seconds = 30;  // a run that waits for a FIFO's reader fails
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, place.exit_code);
  EXPECT_EQ(ReadFileText(dir / "elsewhere.txt"), "kept\n");
  struct stat after {};
  ASSERT_EQ(::lstat((dir / "out.jsonl").c_str(), &after), 0);
  if (place.replaced) {
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(ReadFileText(dir / "out.jsonl").rfind("{\"record\":\"run\",", 0), 0U);
    EXPECT_NE(ReadFileBytes(dir / "ship.hst"), ships);
  } else {
    // st_mode holds the file type as well as the permissions, and st_rdev the device number, so a
    // regular file or another device put in this place would show.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
  if (place.exit_code == 0) {
    EXPECT_NE(ReadFileBytes(dir / "ship.hst"), ships);
    EXPECT_EQ(LastLogLine(dir / "Skyhaul.log"), "Found a tow pair: 1 towing 2.");
  } else {
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ships);
    EXPECT_EQ(LastLogLine(dir / "Skyhaul.log"), "Program aborted!");
  }
  // The full listing also catches a temporary file left behind, after a success as well as after
  // an abort.
  EXPECT_EQ(EntriesOf(dir.path()),
            (std::set<std::string>{"Skyhaul.log", "elsewhere.txt", "hullspec.dat", "out.jsonl",
                                   "ship.hst"}));
}

TEST(Faults, AReportTakesThePlaceOfAFileOrALinkOnly) {
  // A relative link target is resolved from the directory that holds the link, so "elsewhere.txt"
  // reaches the file RunWithReportAt wrote, while "gone" leads nowhere.
  const ReportPlace places[] = {
      {"a regular file", [](const std::string& p) { return WriteFileText(p, "old\n"); }, 0, true},
      {"a link to another file",
       [](const std::string& p) { return ::symlink("elsewhere.txt", p.c_str()) == 0; }, 0, true},
      {"a dangling link", [](const std::string& p) { return ::symlink("gone", p.c_str()) == 0; }, 0,
       true},
      {"a FIFO without a reader",
       [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, 25, false},
  };
  for (const ReportPlace& place : places) RunWithReportAt(place);
}

TEST(Faults, AReportNeverReplacesADevice) {
  if (!RunningAsRoot()) GTEST_SKIP() << "making a device node needs root";
  {
    ScratchDir probe;
    ASSERT_EQ(::mknod((probe / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    // On a file system mounted nodev, mknod can succeed and only the open fails, so the probe has
    // to open its node before the cases can mean anything.
    const int fd = ::open((probe / "null").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "device nodes do not open here (nodev): " << strerror(errno);
    ::close(fd);
  }
  const ReportPlace places[] = {
      {"the null device",
       [](const std::string& p) {
         return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
       },
       0, false},
      {"the zero device",
       [](const std::string& p) {
         return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0;
       },
       25, false},
      {"a block device",
       [](const std::string& p) {
         return ::mknod(p.c_str(), S_IFBLK | 0600, ::makedev(7, 0)) == 0;
       },
       25, false},
  };
  for (const ReportPlace& place : places) RunWithReportAt(place);
}

}  // namespace
