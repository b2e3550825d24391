// Where the built program finds its files: a copy of ship.hst and of
// hullspec.dat in any mix of the match directory, the game directory and the
// current directory. Every copy is different, so the log tells which copy of
// each was read, and the files tell which ship.hst was rewritten.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

namespace fs = std::filesystem;

const char* const kPlaces[] = {"match", "game", "current"};

// The ship file of place k: three tow pairs at three positions, ships
// 100k+1 tows 100k+2 (hull 1), 100k+3 tows 100k+4 (hull 2), 100k+5 tows
// 100k+6 (hull 3). The table is place 0's.
constexpr const char* kShipCopyTable = R"(
#    NUMBER OWNER    X    Y WARP DX DY ENGINE HULL MISSION TOW FUEL
ship      1     1 1000 1000    6  0  0      5    1       7   2  100
ship      2     2 1000 1000    8 30 40      5    2       0   0  100
ship      3     1 1100 1100    6  0  0      5    2       7   4  100
ship      4     2 1100 1100    8 30 40      5    2       0   0  100
ship      5     1 1200 1200    6  0  0      5    3       7   6  100
ship      6     2 1200 1200    8 30 40      5    2       0   0  100
)";

GameFixture ShipCopy(int k) {
  GameFixture game = GameOfTable(kShipCopyTable);
  for (FixtureShip& ship : game.ships) {
    ship.number = static_cast<int16_t>(ship.number + 100 * k);
    if (ship.tow != 0) ship.tow = static_cast<int16_t>(ship.tow + 100 * k);
  }
  return game;
}

// The hull file of place h: hull h+1 has one engine, the others two; with
// /no1 the tower of that hull is refused.
GameFixture HullCopy(int h) {
  GameFixture game;
  for (int16_t hull = 1; hull <= 3; ++hull)
    game.hulls.push_back({hull, static_cast<int16_t>(hull == h + 1 ? 1 : 2)});
  return game;
}

std::string Number(int n) { return std::to_string(n); }

// The decisions when ship copy k and hull copy h are read.
std::vector<std::string> Decisions(int k, int h) {
  std::vector<std::string> lines;
  for (int pair = 0; pair < 3; ++pair) {
    const int tower = 100 * k + 2 * pair + 1;
    if (pair == h) {
      lines.push_back("Ship " + Number(tower) + " trying to tow with only one engine.");
    } else {
      lines.push_back("Found a tow pair: " + Number(tower) + " towing " + Number(tower + 1) + ".");
    }
  }
  return lines;
}

TEST(SearchOrder, EveryMixOfThePlaces) {
  for (int ships = 0; ships < 8; ++ships) {
    for (int hulls = 0; hulls < 8; ++hulls) {
      std::string name = "ship.hst in";
      for (int p = 0; p < 3; ++p)
        name += (ships >> p & 1) != 0 ? std::string(" ") + kPlaces[p] : "";
      name += ", hullspec.dat in";
      for (int p = 0; p < 3; ++p)
        name += (hulls >> p & 1) != 0 ? std::string(" ") + kPlaces[p] : "";
      SCOPED_TRACE(name);

      ScratchDir root;
      const std::string dirs[] = {root / "games/game1", root / "games", root / "here"};
      for (const std::string& dir : dirs) fs::create_directories(dir);
      for (int p = 0; p < 3; ++p) {
        if ((ships >> p & 1) != 0) {
          ASSERT_TRUE(WriteFileBytes(dirs[p] + "/ship.hst", ShipFileBytes(ShipCopy(p))));
        }
        if ((hulls >> p & 1) != 0) {
          ASSERT_TRUE(WriteFileBytes(dirs[p] + "/hullspec.dat", HullFileBytes(HullCopy(p))));
        }
      }
      RunResult result = RunSkyhaulBinary(In(dirs[2], {"/no1", dirs[1], dirs[0]}));

      // The first place that holds each file is the one read.
      int k = -1;
      int h = -1;
      for (int p = 2; p >= 0; --p) {
        if ((ships >> p & 1) != 0) k = p;
        if ((hulls >> p & 1) != 0) h = p;
      }
      const std::vector<std::string> log = LogWithoutTime(dirs[0] + "/Skyhaul.log");
      if (k < 0) {
        EXPECT_EQ(result.exit_code, 10);
        EXPECT_EQ(log,
                  Join(kOpeningLine, {"", "Error opening file 'ship.hst'.", "Program aborted!"}));
      } else if (h < 0) {
        EXPECT_EQ(result.exit_code, 13);
        EXPECT_EQ(log, Join(kOpeningLine,
                            {"", "Error opening file 'hullspec.dat'.", "Program aborted!"}));
      } else {
        EXPECT_EQ(result.exit_code, 0) << result.screen;
        EXPECT_EQ(log, Join(kOpeningLine, Decisions(k, h)));
      }
      // Only the copy that was read is rewritten; no hull file changes.
      for (int p = 0; p < 3; ++p) {
        if ((ships >> p & 1) != 0) {
          std::vector<uint8_t> now = ReadFileBytes(dirs[p] + "/ship.hst");
          if (p == k && h >= 0) {
            const int refused = 100 * k + 2 * h + 1;
            EXPECT_EQ(ShipFieldOf(now, refused, ShipField::Mission), 0)
                << "the refused order is cancelled";
            for (int pair = 0; pair < 3; ++pair) {
              if (pair == h) continue;
              EXPECT_EQ(ShipFieldOf(now, 100 * k + 2 * pair + 1, ShipField::Mission), 7);
              EXPECT_EQ(ShipFieldOf(now, 100 * k + 2 * pair + 2, ShipField::Warp), 0)
                  << "the towed ship stops";
            }
          } else {
            EXPECT_TRUE(SameShipFile(now, ShipFileBytes(ShipCopy(p))))
                << kPlaces[p] << " copy changed";
          }
        }
        if ((hulls >> p & 1) != 0) {
          EXPECT_EQ(ReadFileBytes(dirs[p] + "/hullspec.dat"), HullFileBytes(HullCopy(p)));
        }
        if (p > 0) {
          EXPECT_FALSE(FileExists(dirs[p] + "/Skyhaul.log")) << "a log in the " << kPlaces[p];
        }
      }
    }
  }
}

}  // namespace
