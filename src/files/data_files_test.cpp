#include "files/data_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "run/driver.h"
#include "run/test_run.h"

namespace {

std::vector<uint8_t> WithTail(std::vector<uint8_t> bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

std::set<std::string> EntriesOf(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  names.erase(".");
  names.erase("..");
  return names;
}

TEST(LoadGameFiles, ReadsTheTablesAndMaxEngines) {
  TestRun run;
  GameFixture game = OverviewGame();
  game.hulls = {{1, -4}, {44, 0}, {60, 9}, {105, 3}};
  run.Write(game);
  run.state->settings.TypedMatchDir = run.dir.path() + "/";
  EXPECT_EQ(LoadGameFiles(run.platform->files, run.state->settings.Places(), run.state->game),
            kNoFileFailure);
  EXPECT_EQ(GetField(run.state->game.ships[12], ShipField::WaypointDY), 40);
  EXPECT_EQ(GetField(run.state->game.ships[11], ShipField::TowTarget), 40);
  EXPECT_EQ(run.state->game.MaxEngines, 9);
  EXPECT_EQ(HullOf(run.state->game.hulls, 1).Engines, -4);
  for (int hull = 1; hull <= kHullCount; ++hull) {
    EXPECT_EQ(HullOf(run.state->game.hulls, static_cast<int16_t>(hull)).Gravitonic,
              hull >= 44 && hull <= 46);
  }
}

TEST(LoadGameFiles, MaxEnginesNeverBelowZero) {
  TestRun run;
  GameFixture game;
  game.hulls = {{1, -1}, {2, 0}};
  run.Write(game);
  run.state->settings.TypedMatchDir = run.dir.path() + "/";
  EXPECT_EQ(LoadGameFiles(run.platform->files, run.state->settings.Places(), run.state->game),
            kNoFileFailure);
  EXPECT_EQ(run.state->game.MaxEngines, 0);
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

// The byte offset of a field of a ship in ship.hst.
size_t At(int ship, ShipField field) {
  return 2 + 107 * static_cast<size_t>(ship - 1) + static_cast<size_t>(field);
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
    TestRun run;
    run.Write(LargeGame());
    ASSERT_TRUE(
        WriteFileBytes(run.dir / "ship.hst", Resized(ReadFileBytes(run.dir / "ship.hst"), c.size)));
    run.state->settings.TypedMatchDir = run.dir.path() + "/";
    GameTables& game = run.state->game;
    EXPECT_EQ(LoadGameFiles(run.platform->files, run.state->settings.Places(), game), c.failure);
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
      TestRun run;
      run.Write(LargeGame());
      const std::string ship_file = run.dir / "ship.hst";
      const std::vector<uint8_t> before = Resized(ReadFileBytes(ship_file), c.size);
      ASSERT_TRUE(WriteFileBytes(ship_file, before));
      if (in_place) {
        ASSERT_EQ(::link(ship_file.c_str(), (run.dir / "second name").c_str()), 0);
      }
      const std::string match_dir = run.dir.path() + "/";
      const SearchPlaces places{match_dir, ""};
      GameTables& game = run.state->game;
      ASSERT_EQ(LoadGameFiles(run.platform->files, places, game), kNoFileFailure);
      ASSERT_EQ(game.ships.count, c.count);
      // Changes to ships 1 and 500, and to 999 where it is a ship; above the
      // count the table's records are junk that must not reach the file.
      SetField(game.ships[1], ShipField::Warp, -2);
      SetField(game.ships[500], ShipField::TowTarget, 0x1234);
      SetField(game.ships[999], ShipField::WaypointDY, 0x5678);
      for (int ship = c.count + 1; ship <= kMaxShipCount; ++ship) game.ships[ship].bytes.fill(0xEE);
      ASSERT_EQ(SaveShipFile(run.platform->files, places, game.ships), kNoFileFailure);

      std::vector<uint8_t> expected = before;
      EncodeInt16(&expected[At(1, ShipField::Warp)], -2);
      EncodeInt16(&expected[At(500, ShipField::TowTarget)], 0x1234);
      if (c.count == 999) EncodeInt16(&expected[At(999, ShipField::WaypointDY)], 0x5678);
      EXPECT_EQ(ReadFileBytes(ship_file), expected);
      if (in_place) {
        EXPECT_EQ(ReadFileBytes(run.dir / "second name"), expected);
      }
    }
  }
}

TEST(Records, SixteenBitFieldsAreSignedLittleEndian) {
  ShipRecord ship;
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

TEST(SaveShipFile, KeepsHeadTailAndEveryByteNotChanged) {
  TestRun run;
  run.Write(OverviewGame());
  const std::string ship_file = run.dir / "ship.hst";
  std::vector<uint8_t> before = WithTail(ReadFileBytes(ship_file), "after the records");
  ASSERT_TRUE(WriteFileBytes(ship_file, before));
  ASSERT_EQ(::chmod(ship_file.c_str(), 0640), 0);
  EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 0);

  std::vector<uint8_t> after = ReadFileBytes(ship_file);
  ASSERT_EQ(after.size(), before.size());
  // Only ship 11 (its order cancelled) and ship 12 (stopped) change, and
  // only in those fields.
  std::set<size_t> changed;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) changed.insert(i);
  }
  auto at = [](int ship, int offset) {
    return 2 + 107 * static_cast<size_t>(ship - 1) + static_cast<size_t>(offset);
  };
  std::set<size_t> allowed = {at(11, 33), at(11, 37), at(12, 7), at(12, 9), at(12, 11)};
  for (size_t i : changed) EXPECT_TRUE(allowed.count(i) != 0) << "byte " << i;
  EXPECT_FALSE(changed.empty());
  struct stat info {};
  ASSERT_EQ(::stat(ship_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_EQ(EntriesOf(run.dir.path()),
            (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
}

TEST(SaveShipFile, NoTowOrderGivesTheSameBytes) {
  TestRun run;
  GameFixture game = OverviewGame();
  for (FixtureShip& ship : game.ships) ship.mission = 0;
  run.Write(game);
  std::vector<uint8_t> before = ReadFileBytes(run.dir / "ship.hst");
  EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 0);
  EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), before);
  EXPECT_EQ(run.LogLines().size(), 2U);
}

TEST(SaveShipFile, SearchesMatchThenGameThenCurrentDirectory) {
  TestRun run;
  ASSERT_TRUE(MakeDirectory(run.dir / "match"));
  ASSERT_TRUE(MakeDirectory(run.dir / "game"));
  run.Write(OverviewGame());
  // ship.hst only in the game directory, hullspec.dat only in the match directory.
  ASSERT_EQ(::rename((run.dir / "ship.hst").c_str(), (run.dir / "game/ship.hst").c_str()), 0);
  ASSERT_EQ(::rename((run.dir / "hullspec.dat").c_str(), (run.dir / "match/HullSpec.DAT").c_str()),
            0);
  std::vector<uint8_t> before = ReadFileBytes(run.dir / "game/ship.hst");
  EXPECT_EQ(RunSkyhaul(*run.state, {run.dir / "game", run.dir / "match"}), 0);
  EXPECT_NE(ReadFileBytes(run.dir / "game/ship.hst"), before);
  EXPECT_TRUE(FileExists(run.dir / "match/Skyhaul.log"));
  EXPECT_FALSE(FileExists(run.dir / "match/ship.hst"));
}

TEST(SaveShipFile, ReplacesTheTargetOfALinkAndWritesSharedFilesInPlace) {
  for (bool hard_link : {false, true}) {
    SCOPED_TRACE(hard_link ? "hard link" : "symbolic link");
    TestRun run;
    ASSERT_TRUE(MakeDirectory(run.dir / "data"));
    run.Write(OverviewGame());
    ASSERT_EQ(::rename((run.dir / "ship.hst").c_str(), (run.dir / "data/ship.hst").c_str()), 0);
    std::string link = run.dir / "ship.hst";
    ASSERT_EQ(hard_link ? ::link((run.dir / "data/ship.hst").c_str(), link.c_str())
                        : ::symlink("data/ship.hst", link.c_str()),
              0);
    std::vector<uint8_t> before = ReadFileBytes(link);
    EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 0);
    std::vector<uint8_t> after = ReadFileBytes(run.dir / "data/ship.hst");
    EXPECT_NE(after, before);
    EXPECT_EQ(ReadFileBytes(link), after);  // both names see the new contents
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), !hard_link);
    EXPECT_EQ(EntriesOf(run.dir / "data"), (std::set<std::string>{"ship.hst"}));
  }
}

// Written in place, the records reach byte 53,502: a file-size limit short
// of that is found before anything is written.
TEST(SaveShipFile, InPlaceOnlyWhereTheSizeLimitHoldsTheRecords) {
  struct Case {
    uint64_t limit;
    bool hard_link;  // a second name: the save must write in place
    ReplaceStatus refused_step;
    FileFailure result;
  };
  const Case cases[] = {
      {53501, true, ReplaceStatus::kDone, kWriteShipFile},
      {53502, true, ReplaceStatus::kDone, kNoFileFailure},
      {53501, false, ReplaceStatus::kRefused, kWriteShipFile},
      {53502, false, ReplaceStatus::kRefused, kNoFileFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.hard_link ? ", hard link" : ", refused"));
    TestRun run;
    run.Write(OverviewGame());
    if (c.hard_link) {
      ASSERT_EQ(::link((run.dir / "ship.hst").c_str(), (run.dir / "other").c_str()), 0);
    }
    run.state->settings.TypedMatchDir = run.dir.path() + "/";
    FaultyFileSystem& files = run.platform->files;
    ASSERT_EQ(LoadGameFiles(files, run.state->settings.Places(), run.state->game), kNoFileFailure);
    SetField(run.state->game.ships[12], ShipField::Warp, 0);
    const std::vector<uint8_t> before = ReadFileBytes(run.dir / "ship.hst");
    files.size_limit = c.limit;
    if (c.refused_step == ReplaceStatus::kRefused) {
      // Open, position, make the replacement, seek and read the head, write it.
      files.fail_at = files.operations() + 6;
      files.step_failure = ReplaceStatus::kRefused;
    }
    EXPECT_EQ(SaveShipFile(files, run.state->settings.Places(), run.state->game.ships), c.result);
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

// The exit code that a failure of each operation of a clean run ends with:
// 0 where the run goes on without it (a lock another run held for a moment,
// a failed positioning the save does not use, no file to replace the ship
// file with, a step of the replacement that the place refused).
std::vector<int> ExpectedCodes(const std::vector<FaultyFileSystem::Operation>& operations,
                               ReplaceStatus step_failure) {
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
    } else if (o.file == "replacement" && step_failure == ReplaceStatus::kFailed) {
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

void FailEachFileOperationInTurn(ReplaceStatus step_failure) {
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
    int code = -1;
    pid_t child = ::fork();
    if (child == 0) {
      run.platform->files.fail_at = fail_at;
      run.platform->files.step_failure = step_failure;
      ::_exit(RunSkyhaul(*run.state, run.Parameters()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    code = WEXITSTATUS(status);
    codes_seen.insert(code);
    EXPECT_EQ(code, expected_codes[static_cast<size_t>(fail_at - 1)]);

    std::vector<uint8_t> now = ReadFileBytes(run.dir / "ship.hst");
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    std::set<std::string> entries = EntriesOf(run.dir.path());
    entries.erase("Skyhaul.log");
    EXPECT_EQ(entries, (std::set<std::string>{"hullspec.dat", "ship.hst"}));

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
  EXPECT_EQ(codes_seen, step_failure == ReplaceStatus::kFailed ? all_codes : refused_codes);
}

// Fails every file operation of a whole run in turn, each step of the
// replacement once as lost data and once as refused by the place: each
// failure ends with its code and its lines in the log, and ship.hst is either
// untouched or wholly the new contents, with nothing left beside it.
TEST(RunDeathTest, FailingEachFileOperationInTurn) {
  for (ReplaceStatus step_failure : {ReplaceStatus::kFailed, ReplaceStatus::kRefused}) {
    SCOPED_TRACE(step_failure == ReplaceStatus::kFailed ? "data lost" : "refused by the place");
    FailEachFileOperationInTurn(step_failure);
  }
}

}  // namespace
