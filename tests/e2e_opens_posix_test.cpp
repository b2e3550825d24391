// What the built program opens its files for, seen by strace: nothing that a
// run only reads is opened for writing, so programs that act on a file
// closed after writing (inotify's IN_CLOSE_WRITE) see only the save. And a
// file this user may not write still counts as absent for the load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/support/entries_posix.h"
#include "tests/trace_support_posix.h"
#include "tools/fixture_games.h"

namespace {

// One open or openat of the trace.
struct TracedOpen {
  std::string path;
  std::string flags;  // as strace writes them: O_RDONLY|O_CLOEXEC
  bool opened = false;
};

// The opens strace wrote to `trace`, one a line:
//   4711  openat(AT_FDCWD, "game1/ship.hst", O_RDONLY|O_NONBLOCK|O_CLOEXEC) = 3
std::vector<TracedOpen> OpensOf(const std::string& trace) {
  std::vector<TracedOpen> opens;
  for (const std::string& line : SplitLines(trace)) {
    const size_t call = line.find("open");
    const size_t quote = line.find('"', call);
    if (call == std::string::npos || quote == std::string::npos) continue;
    const size_t end = line.find('"', quote + 1);  // the test's paths hold no quote
    const size_t flags = line.find_first_not_of(", ", end + 1);
    const size_t flags_end = line.find_first_of(",) ", flags);
    if (end == std::string::npos || flags == std::string::npos || flags_end == std::string::npos) {
      ADD_FAILURE() << "cannot read the trace line " << line;
      continue;
    }
    TracedOpen open;
    open.path = line.substr(quote + 1, end - quote - 1);
    open.flags = line.substr(flags, flags_end - flags);
    const size_t result = line.rfind(" = ");
    open.opened = result != std::string::npos && line.compare(result, 4, " = -") != 0;
    opens.push_back(open);
  }
  return opens;
}

// The name of a path's last entry, lower-cased.
std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool ForWriting(const std::string& flags) {
  for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"}) {
    if (flags.find(flag) != std::string::npos) return true;
  }
  return false;
}

// The access mode of an open: O_RDONLY, O_WRONLY or O_RDWR.
std::string AccessOf(const std::string& flags) { return flags.substr(0, flags.find('|')); }

TEST(Opens, OnlyTheSaveOpensAGameFileForWriting) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // Each successful open of ship.hst or hullspec.dat, in order, with its
    // access mode.
    std::vector<std::string> game_file_opens;
    bool writes_nothing;  // no open of any file for writing at all
  };
  const Case cases[] = {
      {"a dry run", {"--dry-run"}, {"ship.hst O_RDONLY", "hullspec.dat O_RDONLY"}, true},
      {"a real run", {}, {"ship.hst O_RDONLY", "hullspec.dat O_RDONLY", "ship.hst O_RDWR"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ship.hst in the match directory, hullspec.dat in the game directory.
    ScratchDir root;
    TracedGame made;
    ASSERT_NO_FATAL_FAILURE(MakeTracedGame(root, false, made));
    const std::string& game = made.game;
    const std::string& match = made.match;
    ASSERT_EQ(::rename((match + "/hullspec.dat").c_str(), (game + "/hullspec.dat").c_str()), 0);
    const std::string trace = root / "opens.trace";
    RunOptions options = In(root.path(), c.options);
    options.arguments.push_back(match);
    options.run_under = {"/usr/bin/strace",   "-f", "-qq", "-s", "4096", "-e",
                         "trace=open,openat", "-o", trace};
    options.before_start = NoLeakCheckWhileTraced;
    const RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, 0) << result.screen;

    const std::vector<TracedOpen> opens = OpensOf(ReadFileText(trace));
    std::vector<std::string> game_file_opens;
    for (const TracedOpen& open : opens) {
      const std::string name = BaseName(open.path);
      if ((name == "ship.hst" || name == "hullspec.dat") && open.opened) {
        game_file_opens.push_back(name + " " + AccessOf(open.flags));
      }
      if (c.writes_nothing || name == "hullspec.dat") {
        EXPECT_FALSE(ForWriting(open.flags)) << open.path << " " << open.flags;
      }
    }
    EXPECT_EQ(game_file_opens, c.game_file_opens);
  }
}

// A game file that this user may not write is skipped for the copy in the
// game directory, though the load only reads it: the copy in the match
// directory is too short, so that taking it would end the run with 11 or 14.
TEST(Opens, AGameFileThisUserMayNotWriteIsSkippedForLoading) {
  struct Case {
    const char* name;
    bool unprivileged;  // run as the user nobody, when the tests run as root
    bool (*make)(const std::string& path, InodeFlags& flags);
    const char* needs;  // what the machine must allow; nullptr for nothing
  };
  const Case cases[] = {
      // Read-only for every user, root too, as the DOS attribute was.
      {"no one may write it", false,
       [](const std::string& p, InodeFlags&) { return ::chmod(p.c_str(), 0444) == 0; }, nullptr},
      {"only its owner may write it", true,
       [](const std::string& p, InodeFlags&) { return ::chmod(p.c_str(), 0644) == 0; },
       "root, setpriv and the user nobody"},
      {"it is immutable", false,
       [](const std::string& p, InodeFlags& flags) { return flags.Set(p, FS_IMMUTABLE_FL); },
       "chattr +i, which needs root and a file system that has the attribute (not tmpfs)"},
  };
  std::string not_made;
  for (const Case& c : cases) {
    if (c.unprivileged && !UnprivilegedRunsPossible()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.name + " (needs " + c.needs + ")";
      continue;
    }
    for (const std::string name : {"ship.hst", "hullspec.dat"}) {
      for (const bool dry_run : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", " + name + (dry_run ? ", dry run" : ", real run"));
        ScratchDir root;
        TracedGame made;
        ASSERT_NO_FATAL_FAILURE(MakeTracedGame(root, false, made));
        const std::string& game = made.game;
        const std::string& match = made.match;
        WriteGameInto(OverviewGame(), game);
        for (const std::string& dir : {root.path(), game, match}) {
          ASSERT_EQ(::chmod(dir.c_str(), dir == root.path() ? 0755 : 0777), 0);
        }
        for (const std::string& dir : {game, match}) {
          for (const char* file : {"/ship.hst", "/hullspec.dat"}) {
            ASSERT_EQ(::chmod((dir + file).c_str(), 0666), 0);
          }
        }
        const std::string skipped = (match + "/").append(name);
        ASSERT_EQ(::truncate(skipped.c_str(), 10), 0);
        InodeFlags flags;  // goes before the scratch directory
        if (!c.make(skipped, flags)) {
          ASSERT_NE(c.needs, nullptr) << "the case could not be made";
          if (not_made.find(c.name) == std::string::npos) {
            not_made +=
                std::string(not_made.empty() ? "" : "; ") + c.name + " (needs " + c.needs + ")";
          }
          continue;
        }
        const std::vector<uint8_t> short_copy = ReadFileBytes(skipped);
        const std::vector<uint8_t> ships = ReadFileBytes(game + "/ship.hst");

        RunOptions options = In(root.path(), {match});
        if (dry_run) options.arguments.insert(options.arguments.begin(), "--dry-run");
        options.unprivileged = c.unprivileged;
        const RunResult result = RunSkyhaulBinary(options);
        EXPECT_EQ(result.exit_code, 0) << result.screen;
        if (result.exit_code != 0) continue;
        EXPECT_NE(result.screen.find("\nFound a tow pair: 10 towing 12.\n"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(skipped), short_copy);
        // The ship file that was loaded is the one saved.
        const std::string saved = name == "ship.hst" ? game + "/ship.hst" : match + "/ship.hst";
        const std::vector<uint8_t> after_run = ReadFileBytes(saved);
        EXPECT_EQ(after_run == ShipFileBytes(OverviewGameAfterRun()), !dry_run) << saved;
        if (name == "hullspec.dat") {
          EXPECT_EQ(ReadFileBytes(game + "/ship.hst"), ships);
        }
      }
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not tried: " << not_made;
}

}  // namespace
