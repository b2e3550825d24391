// A dry run ends with the code the real run would end with where the log
// cannot be made, and changes nothing on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/support/entries_posix.h"
#include "tools/fixture_games.h"

namespace {

TEST(DryRun, EndsWith15WhereTheRealRunCannotMakeTheLog) {
  struct Case {
    const char* name;
    bool unprivileged;  // run as the user nobody, when the tests run as root
    // Makes the match directory `match`, which holds the game, a place where
    // no log can be made; false where this machine refuses.
    bool (*make)(const std::string& match, InodeFlags& flags);
    const char* needs;  // what the machine must allow for `make`; nullptr for nothing
  };
  const Case cases[] = {
      {"a directory named Skyhaul.log", false,
       [](const std::string& m, InodeFlags&) {
         return MakeDirectory(m + "/SKYHAUL.LOG") &&
                WriteFileText(m + "/SKYHAUL.LOG/kept", "a file");
       },
       nullptr},
      // ship.hst and hullspec.dat may be written; only a new entry may not be made.
      {"a match directory this user may not write", true,
       [](const std::string& m, InodeFlags&) {
         return ::chmod((m + "/ship.hst").c_str(), 0666) == 0 &&
                ::chmod((m + "/hullspec.dat").c_str(), 0666) == 0 && ::chmod(m.c_str(), 0555) == 0;
       },
       nullptr},
      {"an immutable match directory", false,
       [](const std::string& m, InodeFlags& flags) { return flags.Set(m, FS_IMMUTABLE_FL); },
       "chattr +i, which needs root and a file system that has the attribute (not tmpfs)"},
  };
  const std::string kScreen =
      "\nError opening file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n";
  std::string not_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivileged && !UnprivilegedRunsPossible()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.name +
                  " (needs root, setpriv and the user nobody)";
      continue;
    }
    // The runs start beside the match directory, which a copy of the program
    // for another user must not change.
    ScratchDir root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    const std::string match = root / "game1";
    ASSERT_TRUE(MakeDirectory(match));
    WriteGameInto(OverviewGame(), match);
    InodeFlags flags;  // goes before the scratch directory
    if (!c.make(match, flags)) {
      ASSERT_NE(c.needs, nullptr) << "the case could not be made";
      not_made += std::string(not_made.empty() ? "" : "; ") + c.name + " (needs " + c.needs + ")";
      continue;
    }
    const std::string before = TreeState(match);
    RunOptions dry_options = In(root.path(), {"--dry-run", match});
    dry_options.unprivileged = c.unprivileged;
    const RunResult dry = RunSkyhaulBinary(dry_options);
    EXPECT_EQ(TreeState(match), before) << "the dry run changed something";

    RunOptions real_options = In(root.path(), {match});
    real_options.unprivileged = c.unprivileged;
    const RunResult real = RunSkyhaulBinary(real_options);
    EXPECT_EQ(real.exit_code, 15);
    EXPECT_EQ(real.screen, kScreen);
    EXPECT_EQ(dry.exit_code, real.exit_code);
    EXPECT_EQ(dry.screen, kScreen);
    EXPECT_EQ(TreeState(match), before) << "the failed real run changed something";
  }
  if (!not_made.empty()) GTEST_SKIP() << "not tried: " << not_made;
}

}  // namespace
