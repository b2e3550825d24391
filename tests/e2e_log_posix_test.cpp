// Whatever is found under the log's name, the log is a fresh file of its own
// and never reaches another file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tools/fixture_games.h"

namespace {

struct Reference {
  std::vector<uint8_t> ship_file;
  std::vector<std::string> log;
};

// What a run on the overview game leaves in a directory with no log in it.
Reference CleanRun() {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this function has
  // to return one. The caller checks that the log is not empty.
  EXPECT_EQ(result.exit_code, 0);
  return {ReadFileBytes(dir / "ship.hst"), LogWithoutTime(dir / "Skyhaul.log")};
}

bool IsRegularWithOneName(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link fails here even when it leads to a regular
  // file. A link count of 1 rules out a hard link, which the file type alone cannot show. A
  // missing entry gives false.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

TEST(Log, AnEarlierLogALinkOrAFifoUnderItsNameIsReplacedByAFreshFile) {
  const Reference reference = CleanRun();
  // Has to come before the next check, since back() on an empty vector is undefined.
  ASSERT_FALSE(reference.log.empty());
  ASSERT_EQ(reference.log.back(), "Found a tow pair: 10 towing 12.");
  struct Case {
    const char* name;
    const char* entry;
    bool (*make)(const ScratchDir& game, const ScratchDir& elsewhere, const std::string& entry);
  };
  const Case cases[] = {
      {"an earlier log, longer than the new one", "SKYHAUL.LOG",
       [](const ScratchDir&, const ScratchDir&, const std::string& e) {
         // Writing over the old text without cutting it off would leave a tail of x after the new
         // log.
         return WriteFileText(e, std::string(20000, 'x'));
       }},
      {"a symbolic link to ship.hst", "Skyhaul.log",
       [](const ScratchDir& g, const ScratchDir&, const std::string& e) {
         return ::symlink((g / "ship.hst").c_str(), e.c_str()) == 0;
       }},
      {"a hard link to ship.hst", "Skyhaul.log",
       [](const ScratchDir& g, const ScratchDir&, const std::string& e) {
         // Until the run replaces the entry, ship.hst itself has two names, so writing to the log
         // in place would write to the ship file.
         return ::link((g / "ship.hst").c_str(), e.c_str()) == 0;
       }},
      {"a dangling symbolic link", "skyhaul.log",
       [](const ScratchDir&, const ScratchDir& x, const std::string& e) {
         // Opening this link to create a file would make its target in the other directory; the
         // test looks for that file after the run.
         return ::symlink((x / "made-outside.log").c_str(), e.c_str()) == 0;
       }},
      {"a FIFO", "SKYHAUL.LOG",
       [](const ScratchDir&, const ScratchDir&, const std::string& e) {
         return ::mkfifo(e.c_str(), 0666) == 0;
       }},
      {"a symbolic link to a FIFO", "Skyhaul.log",
       [](const ScratchDir&, const ScratchDir& x, const std::string& e) {
         // The FIFO stands outside the game, so the run should replace the link and leave the FIFO
         // itself alone.
         return ::mkfifo((x / "fifo").c_str(), 0666) == 0 &&
                ::symlink((x / "fifo").c_str(), e.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir game;
    ScratchDir elsewhere;
    WriteGameInto(OverviewGame(), game.path());
    const std::string entry = game / c.entry;
    ASSERT_TRUE(c.make(game, elsewhere, entry));
    RunOptions options = In(game.path());
    options.time_limit_seconds = 20;  // a run that waits on a FIFO is ended
    RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    // Looked up under the spelling the case planted, so the fresh log must stand under that same
    // name, SKYHAUL.LOG for instance.
    EXPECT_TRUE(IsRegularWithOneName(entry));
    EXPECT_EQ(LogWithoutTime(entry), reference.log);
    // ship.hst is what the run made of it, and nothing else.
    EXPECT_TRUE(IsRegularWithOneName(game / "ship.hst"));
    EXPECT_EQ(ReadFileBytes(game / "ship.hst"), reference.ship_file);
    EXPECT_FALSE(FileExists(elsewhere / "made-outside.log"));
    if (FileExists(elsewhere / "fifo")) {
      struct stat info {};
      ASSERT_EQ(::lstat((elsewhere / "fifo").c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
  }
}

TEST(Log, AnEntryUnderItsNameThatCannotBeReplacedEndsWith15) {
  struct Case {
    const char* name;
    bool unprivileged;
    bool (*make)(const ScratchDir& game);
  };
  const Case cases[] = {
      {"a directory", false,
       [](const ScratchDir& g) {
         // The file inside keeps the directory from being removed by a plain rmdir or replaced by
         // a rename.
         return MakeDirectory(g / "Skyhaul.log") &&
                WriteFileText(g / "Skyhaul.log/kept", "a host's file");
       }},
      // The user may write ship.hst but not the directory it stands in.
      {"a link in a directory the run may not change", true,
       [](const ScratchDir& g) {
         // Opening the log through this link would succeed, as ship.hst is writable for all, and
         // would damage the ship file. Mode 0755 keeps a user other than the owner from removing
         // the link.
         return ::symlink((g / "ship.hst").c_str(), (g / "Skyhaul.log").c_str()) == 0 &&
                ::chmod((g / "ship.hst").c_str(), 0666) == 0 &&
                ::chmod(g.path().c_str(), 0755) == 0;
       }},
      // An earlier log the user may not write is left as it is, as before.
      {"a log the run may not write", true,
       [](const ScratchDir& g) {
         // Mode 0777 on the directory would let the user delete the log and create another, so
         // only the run's own restraint keeps the file.
         return WriteFileText(g / "Skyhaul.log", "kept") &&
                ::chmod((g / "Skyhaul.log").c_str(), 0444) == 0 &&
                ::chmod(g.path().c_str(), 0777) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The skip ends the whole test, but the directory case needs no other user and stands first,
    // so it has been tried by then.
    if (c.unprivileged && !UnprivilegedRunsPossible()) {
      GTEST_SKIP() << "needs root, setpriv and the user nobody to run as another user";
    }
    ScratchDir game;
    WriteGameInto(OverviewGame(), game.path());
    std::vector<uint8_t> ship_file = ReadFileBytes(game / "ship.hst");
    ASSERT_TRUE(c.make(game));
    struct stat entry {};
    ASSERT_EQ(::lstat((game / "Skyhaul.log").c_str(), &entry), 0);
    // Only a regular file has its text compared; for the directory and the link, mode and inode
    // must do.
    const bool file = S_ISREG(entry.st_mode);
    std::string contents = file ? ReadFileText(game / "Skyhaul.log") : "";
    RunOptions options = In(game.path());
    options.unprivileged = c.unprivileged;
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 15);
    EXPECT_EQ(
        result.screen,
        "\nError opening file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n");
    EXPECT_EQ(ReadFileBytes(game / "ship.hst"), ship_file);
    struct stat after {};
    ASSERT_EQ(::lstat((game / "Skyhaul.log").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, entry.st_mode);
    // The same inode speaks against the entry having been removed and made anew, and the same mode
    // against a change of its type or permissions.
    EXPECT_EQ(after.st_ino, entry.st_ino);
    if (file) {
      EXPECT_EQ(ReadFileText(game / "Skyhaul.log"), contents);
    }
  }
}

}  // namespace

namespace {

// An earlier log is made anew with its permissions, whether or not the
// run's umask would have given them to a new file.
TEST(Log, AnEarlierLogsPermissionsStay) {
  struct Case {
    mode_t earlier;
    mode_t umask;
  };
  const Case cases[] = {
      {0664, 022},  // the umask would take the group's write away
      {0600, 022},  // within what the umask leaves
      {0640, 077},  // the umask would take the group's read away
      {0666, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " under umask " + std::to_string(c.umask));
    ScratchDir game;
    WriteGameInto(OverviewGame(), game.path());
    ASSERT_TRUE(WriteFileText(game / "Skyhaul.log", "earlier"));
    ASSERT_EQ(::chmod((game / "Skyhaul.log").c_str(), c.earlier), 0);
    const mode_t before = ::umask(c.umask);  // the run inherits it
    RunResult result = RunSkyhaulBinary(In(game.path()));
    ::umask(before);
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    struct stat made {};
    ASSERT_EQ(::lstat((game / "Skyhaul.log").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.earlier);
    EXPECT_NE(ReadFileText(game / "Skyhaul.log"), "earlier");
  }
}

}  // namespace
