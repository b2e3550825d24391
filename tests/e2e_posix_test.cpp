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
  // A file-size limit fills the disk after 100 bytes of the log.
  RunOptions options = In(dir.path());
  options.file_size_limit = 100;
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 16);
  const std::string block =
      "\nError writing to file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n";
  ASSERT_GE(result.screen.size(), block.size());
  EXPECT_EQ(result.screen.substr(result.screen.size() - block.size()), block);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
  // The log keeps what reached the disk.
  const std::string kept = ReadFileText(dir / "Skyhaul.log");
  EXPECT_EQ(kept.size(), 100U);
  const std::string start = kOpeningLine[0] + "\r\nToday is ";
  EXPECT_EQ(kept.substr(0, start.size()), start);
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

// Root may write any file, but a file that no one may write stays read-only
// for root too, as it did on DOS for everyone.
TEST(EndToEnd, ReadOnlyFilesCountAsAbsentForRootToo) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root; the unprivileged case is tested above";
  for (const char* name : {"ship.hst", "hullspec.dat"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "game"));
    ASSERT_TRUE(MakeDirectory(dir / "game/match"));
    WriteGameInto(OverviewGame(), dir / "game");
    WriteGameInto(OverviewGame(), dir / "game/match");
    // Taken for a game file, the short copy would end the run with 11 or 14.
    const std::string read_only = dir / "game/match/" + name;
    ASSERT_EQ(::truncate(read_only.c_str(), 10), 0);
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    std::vector<uint8_t> short_copy = ReadFileBytes(read_only);
    std::vector<uint8_t> match_ships = ReadFileBytes(dir / "game/match/ship.hst");
    std::vector<uint8_t> game_ships = ReadFileBytes(dir / "game/ship.hst");

    RunResult result = RunSkyhaulBinary(In(dir.path(), {dir / "game/match"}));
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(ReadFileBytes(read_only), short_copy);
    if (std::string(name) == "ship.hst") {
      EXPECT_NE(ReadFileBytes(dir / "game/ship.hst"), game_ships);  // the writable copy
    } else {
      EXPECT_NE(ReadFileBytes(dir / "game/match/ship.hst"), match_ships);
      EXPECT_EQ(ReadFileBytes(dir / "game/ship.hst"), game_ships);
    }
  }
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
  EXPECT_EQ(ShipFieldOf(after, 12, ShipField::Warp), 8);  // mode 6 leaves the towed ship's warp
  EXPECT_EQ(ShipFieldOf(after, 11, ShipField::Mission), 0);
}

}  // namespace
