#include "files/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "tests/support/test_game.h"
#include "tools/fixture_games.h"

namespace {

TEST(LoadGameFiles, ReadsTheTablesAndMaxEngines) {
  TestGame run;
  GameFixture game = OverviewGame();
  game.hulls = {{1, -4}, {44, 0}, {60, 9}, {105, 3}};
  run.Write(game);
  EXPECT_EQ(LoadGameFiles(run.platform->files, run.platform->files, run.Places(), *run.game).code,
            kNoFileFailure);
  EXPECT_EQ(GetField(run.game->ships[12], ShipField::WaypointDY), 40);
  EXPECT_EQ(GetField(run.game->ships[11], ShipField::TowTarget), 40);
  EXPECT_EQ(run.game->MaxEngines, 9);
  EXPECT_EQ(HullOf(run.game->hulls, 1).Engines, -4);
  for (int hull = 1; hull <= kHullCount; ++hull) {
    EXPECT_EQ(HullOf(run.game->hulls, static_cast<int16_t>(hull)).Gravitonic,
              hull >= 44 && hull <= 46);
  }
}

TEST(LoadGameFiles, MaxEnginesNeverBelowZero) {
  TestGame run;
  GameFixture game;
  game.hulls = {{1, -1}, {2, 0}};
  run.Write(game);
  EXPECT_EQ(LoadGameFiles(run.platform->files, run.platform->files, run.Places(), *run.game).code,
            kNoFileFailure);
  EXPECT_EQ(run.game->MaxEngines, 0);
}

// Ships 1, 500, 501 and 999 of a game of 999, each with its own owner.
GameFixture LargeGame() {
  GameFixture game;
  game.ship_count = 999;
  game.hulls = {{15, 2}};
  for (int16_t ship : {1, 500, 501, 999}) {
    game.ships.push_back(
        {ship, static_cast<int16_t>(ship % 100 + 1), 700, 700, 5, 0, 0, 5, 15, 0, 0, 100});
  }
  return game;
}

// `bytes` cut or lengthened to `size`; what is added is a pattern of its own.
std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, size_t size) {
  for (size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 1));
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> WithTail(std::vector<uint8_t> bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

TEST(LoadGameFiles, TheFileSizeDecidesTheShipCount) {
  struct Case {
    size_t size;
    FileFailure failure;
    int16_t count;
  };
  const Case cases[] = {
      {53501, kReadShipFile, 0},     {53502, kNoFileFailure, 500},  {53503, kNoFileFailure, 500},
      {106894, kNoFileFailure, 500}, {106895, kNoFileFailure, 999}, {106896, kNoFileFailure, 999},
      {200000, kNoFileFailure, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    TestGame run;
    run.Write(LargeGame());
    ASSERT_TRUE(
        WriteFileBytes(run.dir / "ship.hst", Resized(ReadFileBytes(run.dir / "ship.hst"), c.size)));
    GameTables& game = *run.game;
    EXPECT_EQ(LoadGameFiles(run.platform->files, run.platform->files, run.Places(), game).code,
              c.failure);
    if (c.failure != kNoFileFailure) continue;
    EXPECT_EQ(game.ships.count, c.count);
    EXPECT_EQ(GetField(game.ships[500], ShipField::Owner), 1);
    EXPECT_EQ(IsShipNumber(game.ships, 999), c.count == 999);
    EXPECT_FALSE(IsShipNumber(game.ships, 1000));
    if (c.count == 999) {
      EXPECT_EQ(GetField(game.ships[501], ShipField::Owner), 2);
      EXPECT_EQ(GetField(game.ships[999], ShipField::Owner), 100);
    }
  }
}

// Both ways of saving, the replacement and the rewrite in place (for a file
// with a second name), write the game's records and nothing else: the head and
// whatever follows them stay, also where the records of a game of 500 are
// followed by bytes enough for 499 more.
TEST(SaveShipFile, WritesTheGamesRecordsAndKeepsWhatFollows) {
  struct Case {
    size_t size;
    int16_t count;
  };
  for (const Case c : {Case{106895 + 9, 999}, Case{106895, 999}, Case{106894, 500}}) {
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes" + (in_place ? ", in place" : ""));
      TestGame run;
      run.Write(LargeGame());
      const std::string ship_file = run.dir / "ship.hst";
      const std::vector<uint8_t> before = Resized(ReadFileBytes(ship_file), c.size);
      ASSERT_TRUE(WriteFileBytes(ship_file, before));
      if (in_place) {
        ASSERT_EQ(::link(ship_file.c_str(), (run.dir / "second name").c_str()), 0);
      }
      const std::string match_dir = run.dir.path() + "/";
      const SearchPlaces places{match_dir, ""};
      GameTables& game = *run.game;
      ASSERT_EQ(LoadGameFiles(run.platform->files, run.platform->files, places, game).code,
                kNoFileFailure);
      ASSERT_EQ(game.ships.count, c.count);
      // Changes to ships 1 and 500, and to 999 where it is a ship; above the
      // count the table's records are junk that must not reach the file.
      SetField(game.ships[1], ShipField::Warp, -2);
      SetField(game.ships[500], ShipField::TowTarget, 0x1234);
      SetField(game.ships[999], ShipField::WaypointDY, 0x5678);
      for (int ship = c.count + 1; ship <= kMaxShipCount; ++ship) game.ships[ship].bytes.fill(0xEE);
      ASSERT_EQ(SaveShipFile(run.platform->files, run.platform->files, run.platform->files, places,
                             game.ships)
                    .code,
                kNoFileFailure);

      std::vector<uint8_t> expected = before;
      SetShipFieldOf(expected, 1, ShipField::Warp, -2);
      SetShipFieldOf(expected, 500, ShipField::TowTarget, 0x1234);
      if (c.count == 999) SetShipFieldOf(expected, 999, ShipField::WaypointDY, 0x5678);
      EXPECT_EQ(ReadFileBytes(ship_file), expected);
      if (in_place) {
        EXPECT_EQ(ReadFileBytes(run.dir / "second name"), expected);
      }
    }
  }
}

TEST(Records, SixteenBitFieldsAreSignedLittleEndian) {
  ShipRecord ship{};
  ship.bytes[7] = 0xFF;
  ship.bytes[8] = 0xFF;
  ship.bytes[9] = 0x00;
  ship.bytes[10] = 0x80;
  EXPECT_EQ(GetField(ship, ShipField::Warp), -1);
  EXPECT_EQ(GetField(ship, ShipField::WaypointDX), -32768);
  SetField(ship, ShipField::Mission, 0x1234);
  EXPECT_EQ(ship.bytes[33], 0x34);
  EXPECT_EQ(ship.bytes[34], 0x12);
  EXPECT_EQ(HullOf(HullTable{}, 0).Engines, 0);
  EXPECT_FALSE(HullOf(HullTable{}, -32768).Gravitonic);
}

// Written in place, the records reach byte 53,502: a file-size limit short
// of that is found before anything is written.
TEST(SaveShipFile, InPlaceOnlyWhereTheSizeLimitHoldsTheRecords) {
  struct Case {
    uint64_t limit;
    bool hard_link;  // a second name: the save must write in place
    bool refused_step;
    FileFailure result;
  };
  const Case cases[] = {
      {53501, true, false, kWriteShipFile},
      {53502, true, false, kNoFileFailure},
      {53501, false, true, kWriteShipFile},
      {53502, false, true, kNoFileFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.hard_link ? ", hard link" : ", refused"));
    TestGame run;
    run.Write(OverviewGame());
    if (c.hard_link) {
      ASSERT_EQ(::link((run.dir / "ship.hst").c_str(), (run.dir / "other").c_str()), 0);
    }
    FaultyFileSystem& files = run.platform->files;
    ASSERT_EQ(LoadGameFiles(files, files, run.Places(), *run.game).code, kNoFileFailure);
    SetField(run.game->ships[12], ShipField::Warp, 0);
    const std::vector<uint8_t> before = ReadFileBytes(run.dir / "ship.hst");
    files.size_limit = c.limit;
    if (c.refused_step) {
      // Open, position, make the replacement, seek and read the head, write it.
      files.fail_at = files.operations() + 6;
      files.step_failure = FileProblem::kRefused;
    }
    EXPECT_EQ(SaveShipFile(files, files, files, run.Places(), run.game->ships).code, c.result);
    const std::vector<uint8_t> after = ReadFileBytes(run.dir / "ship.hst");
    if (c.result == kNoFileFailure) {
      EXPECT_EQ(after.size(), before.size());
      EXPECT_NE(after, before);
    } else {
      EXPECT_EQ(after, before);
    }
    std::set<std::string> entries = {"hullspec.dat", "ship.hst"};
    if (c.hard_link) entries.insert("other");
    EXPECT_EQ(EntriesOf(run.dir.path()), entries);
  }
}

// The save changes the fields the table changed and no other byte: not the
// head, not what follows the records, not the file's mode, and it leaves
// nothing beside the file.
TEST(SaveShipFile, KeepsHeadTailAndEveryByteNotChanged) {
  TestGame run;
  run.Write(OverviewGame());
  const std::string ship_file = run.dir / "ship.hst";
  const std::vector<uint8_t> before = WithTail(ReadFileBytes(ship_file), "after the records");
  ASSERT_TRUE(WriteFileBytes(ship_file, before));
  ASSERT_EQ(::chmod(ship_file.c_str(), 0640), 0);
  FaultyFileSystem& files = run.platform->files;
  ASSERT_EQ(LoadGameFiles(files, files, run.Places(), *run.game).code, kNoFileFailure);
  // What a run of the overview game changes: ship 11's order cancelled, ship
  // 12 stopped.
  const std::pair<int, ShipField> changes[] = {{11, ShipField::Mission},
                                               {11, ShipField::TowTarget},
                                               {12, ShipField::Warp},
                                               {12, ShipField::WaypointDX},
                                               {12, ShipField::WaypointDY}};
  std::vector<uint8_t> expected = before;
  for (const auto& [ship, field] : changes) {
    ASSERT_NE(ShipFieldOf(before, ship, field), 0) << "ship " << ship;  // a change to write
    SetField(run.game->ships[ship], field, 0);
    SetShipFieldOf(expected, ship, field, 0);
  }
  ASSERT_EQ(SaveShipFile(files, files, files, run.Places(), run.game->ships).code, kNoFileFailure);
  EXPECT_EQ(ShipFileDifferences(ReadFileBytes(ship_file), expected), "");
  struct stat info {};
  ASSERT_EQ(::stat(ship_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_EQ(EntriesOf(run.dir.path()), (std::set<std::string>{"hullspec.dat", "ship.hst"}));
}

TEST(SaveShipFile, TheSameTableGivesTheSameBytes) {
  TestGame run;
  run.Write(OverviewGame());
  const std::vector<uint8_t> before = ReadFileBytes(run.dir / "ship.hst");
  FaultyFileSystem& files = run.platform->files;
  ASSERT_EQ(LoadGameFiles(files, files, run.Places(), *run.game).code, kNoFileFailure);
  ASSERT_EQ(SaveShipFile(files, files, files, run.Places(), run.game->ships).code, kNoFileFailure);
  EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), before);
}

// ship.hst only in the game directory, hullspec.dat only in the match
// directory: each is found, and the save writes ship.hst where it was found.
TEST(SaveShipFile, SearchesMatchThenGameThenCurrentDirectory) {
  TestGame run;
  ASSERT_TRUE(MakeDirectory(run.dir / "match"));
  ASSERT_TRUE(MakeDirectory(run.dir / "game"));
  run.Write(OverviewGame());
  ASSERT_EQ(::rename((run.dir / "ship.hst").c_str(), (run.dir / "game/ship.hst").c_str()), 0);
  ASSERT_EQ(::rename((run.dir / "hullspec.dat").c_str(), (run.dir / "match/HullSpec.DAT").c_str()),
            0);
  const std::string match = run.dir / "match/";
  const std::string game_dir = run.dir / "game/";
  const SearchPlaces places{match, game_dir};
  const std::vector<uint8_t> before = ReadFileBytes(run.dir / "game/ship.hst");
  FaultyFileSystem& files = run.platform->files;
  ASSERT_EQ(LoadGameFiles(files, files, places, *run.game).code, kNoFileFailure);
  SetField(run.game->ships[12], ShipField::Warp, 0);
  ASSERT_EQ(SaveShipFile(files, files, files, places, run.game->ships).code, kNoFileFailure);
  const std::vector<uint8_t> after = ReadFileBytes(run.dir / "game/ship.hst");
  EXPECT_NE(after, before);
  EXPECT_EQ(ShipFieldOf(after, 12, ShipField::Warp), 0);
  EXPECT_FALSE(FileExists(run.dir / "match/ship.hst"));
}

// A symbolic link's target is replaced, the link kept; a file with a second
// name is written in place, so that both names see the new contents.
TEST(SaveShipFile, ReplacesTheTargetOfALinkAndWritesSharedFilesInPlace) {
  for (bool hard_link : {false, true}) {
    SCOPED_TRACE(hard_link ? "hard link" : "symbolic link");
    TestGame run;
    ASSERT_TRUE(MakeDirectory(run.dir / "data"));
    run.Write(OverviewGame());
    ASSERT_EQ(::rename((run.dir / "ship.hst").c_str(), (run.dir / "data/ship.hst").c_str()), 0);
    const std::string link = run.dir / "ship.hst";
    ASSERT_EQ(hard_link ? ::link((run.dir / "data/ship.hst").c_str(), link.c_str())
                        : ::symlink("data/ship.hst", link.c_str()),
              0);
    const std::vector<uint8_t> before = ReadFileBytes(link);
    FaultyFileSystem& files = run.platform->files;
    ASSERT_EQ(LoadGameFiles(files, files, run.Places(), *run.game).code, kNoFileFailure);
    SetField(run.game->ships[12], ShipField::Warp, 0);
    ASSERT_EQ(SaveShipFile(files, files, files, run.Places(), run.game->ships).code,
              kNoFileFailure);
    const std::vector<uint8_t> after = ReadFileBytes(run.dir / "data/ship.hst");
    EXPECT_NE(after, before);
    EXPECT_EQ(ShipFieldOf(after, 12, ShipField::Warp), 0);
    EXPECT_EQ(ReadFileBytes(link), after);  // both names see the new contents
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), !hard_link);
    EXPECT_EQ(EntriesOf(run.dir / "data"), (std::set<std::string>{"ship.hst"}));
  }
}

}  // namespace
