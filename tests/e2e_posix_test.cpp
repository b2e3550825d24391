// End-to-end cases that need POSIX: another user, links to devices, names
// that differ in case on a case-sensitive file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tools/fixture_games.h"

namespace {

TEST(EndToEnd, LogOnAFullDisk) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
  ASSERT_EQ(::symlink("/dev/full", (dir / "Skyhaul.log").c_str()), 0);
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  EXPECT_EQ(result.exit_code, 16);
  const std::string block =
      "\nError writing to file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n";
  ASSERT_GE(result.screen.size(), block.size());
  EXPECT_EQ(result.screen.substr(result.screen.size() - block.size()), block);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
}

TEST(EndToEnd, ReadOnlyShipFileInMatchDirectoryCountsAsAbsent) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_TRUE(MakeDirectory(dir / "game"));
  ASSERT_TRUE(MakeDirectory(dir / "game/match"));
  WriteGameInto(OverviewGame(), dir / "game");
  WriteGameInto(OverviewGame(), dir / "game/match");
  ::unlink((dir / "game/match/hullspec.dat").c_str());
  for (const char* path : {"game", "game/match"}) ASSERT_EQ(::chmod((dir / path).c_str(), 0777), 0);
  for (const char* path : {"game/ship.hst", "game/hullspec.dat"}) {
    ASSERT_EQ(::chmod((dir / path).c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod((dir / "game/match/ship.hst").c_str(), 0444), 0);
  std::vector<uint8_t> read_only = ReadFileBytes(dir / "game/match/ship.hst");
  std::vector<uint8_t> writable = ReadFileBytes(dir / "game/ship.hst");

  RunOptions options = In(dir.path(), {dir / "game/match"});
  options.unprivileged = true;
  RunResult result = RunSkyhaulBinary(options);
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(ReadFileBytes(dir / "game/match/ship.hst"), read_only);
  EXPECT_NE(ReadFileBytes(dir / "game/ship.hst"), writable);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "game/ship.hst").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666U);
}

TEST(EndToEnd, DirectoriesWhateverTheirCaseBlanksAndBytes) {
  ScratchDir dir;
  const std::string game = dir / "Games With Blanks";
  const std::string match = game + "/Match\xC3\xBC";
  ASSERT_TRUE(MakeDirectory(game));
  ASSERT_TRUE(MakeDirectory(match));
  WriteGameInto(OverviewGame(), match);
  ASSERT_EQ(::rename((match + "/ship.hst").c_str(), (match + "/SHIP.HST").c_str()), 0);
  ASSERT_EQ(::rename((match + "/hullspec.dat").c_str(), (game + "/HullSpec.Dat").c_str()), 0);
  std::vector<uint8_t> before = ReadFileBytes(match + "/SHIP.HST");
  // The command line lower-cases every parameter; the files are still found.
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"/bf6", "GAMES WITH BLANKS/MATCH\xC3\xBC"}));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(FileExists(match + "/Skyhaul.log"));
  std::vector<uint8_t> after = ReadFileBytes(match + "/SHIP.HST");
  EXPECT_NE(after, before);
  EXPECT_EQ(FieldOf(after, 12, 7), 8);  // mode 6 leaves the towed ship's warp
  EXPECT_EQ(FieldOf(after, 11, 33), 0);
}

}  // namespace
