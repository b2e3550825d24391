// Every seed of the fuzz corpus, and every input the fuzzer ever found
// wanting, through the same checks as the fuzz target.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzz_game.h"
#include "tests/fuzz/seeds.h"
#include "tools/test_files.h"

namespace {

std::string Check(const std::vector<uint8_t>& input) {
  auto run = std::make_unique<FuzzRun>();
  DecodeFuzzGame(input, *run);
  return ResolveAndCheck(*run);
}

TEST(FuzzProperties, HoldForEverySeed) {
  std::vector<std::vector<uint8_t>> seeds =
      MakeSeeds(ReadFileText(SKYHAUL_SAMPLE_GAME), ReadFileText(SKYHAUL_SEED_ORDERS));
  ASSERT_GT(seeds.size(), 500U);
  for (size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(Check(seeds[i]), "") << "seed " << i;
}

TEST(FuzzProperties, HoldForEveryRegression) {
  DIR* dir = ::opendir(SKYHAUL_FUZZ_REGRESSIONS);
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name[0] == '.') continue;
    EXPECT_EQ(Check(ReadFileBytes(std::string(SKYHAUL_FUZZ_REGRESSIONS) + "/" + name)), "") << name;
  }
  ::closedir(dir);
}

// Bit 2 of the first byte makes a game of 999 ships; ship numbers wrap at the
// game's count.
TEST(FuzzGame, TheFirstByteChoosesTheShipCount) {
  for (uint8_t flags : {uint8_t{0}, kFuzzLargeGame}) {
    const bool large = flags == kFuzzLargeGame;
    SCOPED_TRACE(large ? "999 ships" : "500 ships");
    FuzzGame game;
    game.flags = flags;
    for (int16_t number : {700, 999, 1000}) {
      FixtureShip ship;
      ship.number = number;
      ship.owner = static_cast<int16_t>(number % 250 + 1);
      game.ships.push_back(ship);
    }
    auto run = std::make_unique<FuzzRun>();
    DecodeFuzzGame(EncodeFuzzGame(game), *run);
    const ShipTable& ships = run->game.ships;
    EXPECT_EQ(ships.count, large ? 999 : 500);
    // 700 is ship 200 of a game of 500; 999 is ship 499 there; 1000 is ship 500
    // of a game of 500 and ship 1 of a game of 999.
    const std::vector<std::pair<int, int>> owners =
        large ? std::vector<std::pair<int, int>>{{700, 201}, {999, 250}, {1, 1}, {200, 0}}
              : std::vector<std::pair<int, int>>{{200, 201}, {499, 250}, {500, 1}, {1, 0}};
    for (const auto& [ship, owner] : owners) {
      EXPECT_EQ(GetField(ships[ship], ShipField::Owner), owner) << "ship " << ship;
    }
    EXPECT_EQ(ResolveAndCheck(*run), "");
    // The check looks at every ship of the game, and only at those.
    auto tampered = std::make_unique<ShipTable>(ships);
    (*tampered)[999].bytes[50] ^= 1;
    EXPECT_EQ(!CheckOutcome(ships, *tampered).empty(), large);
    SetField((*tampered)[1], ShipField::Owner, 9);
    EXPECT_NE(CheckOutcome(ships, *tampered), "");
  }
}

TEST(FuzzProperties, TheCheckSeesWhatIsForbidden) {
  // Ship 1 tows 2 and ship 3 tows 4, all at one position; ship 5 has no order.
  FuzzGame game;
  for (int16_t n = 1; n <= 5; ++n) {
    FixtureShip ship;
    ship.number = n;
    ship.warp = 5;
    if (n == 1 || n == 3) {
      ship.mission = kTowMission;
      ship.tow = static_cast<int16_t>(n + 1);
    }
    game.ships.push_back(ship);
  }
  auto run = std::make_unique<FuzzRun>();
  DecodeFuzzGame(EncodeFuzzGame(game), *run);
  const ShipTable before = run->game.ships;
  struct Case {
    const char* name;
    void (*tamper)(ShipTable&);
  };
  const Case cases[] = {
      {"warp of a ship nobody tows", [](ShipTable& t) { SetField(t[5], ShipField::Warp, 1); }},
      {"owner of a towed ship", [](ShipTable& t) { SetField(t[2], ShipField::Owner, 9); }},
      {"an order changed, not cancelled",
       [](ShipTable& t) { SetField(t[1], ShipField::TowTarget, 5); }},
      {"a byte outside the fields", [](ShipTable& t) { t[4].bytes[50] ^= 1; }},
  };
  EXPECT_EQ(CheckOutcome(before, before), "");
  // Left as they stand, these are no set of disjoint pairs.
  ShipTable contested = before;
  SetField(contested[3], ShipField::TowTarget, 2);
  EXPECT_NE(CheckOutcome(contested, contested), "");
  ShipTable chain = before;
  SetField(chain[2], ShipField::Mission, kTowMission);
  SetField(chain[2], ShipField::TowTarget, 5);
  EXPECT_NE(CheckOutcome(chain, chain), "");
  for (const Case& c : cases) {
    ShipTable after = before;
    c.tamper(after);
    EXPECT_NE(CheckOutcome(before, after), "") << c.name;
  }
}

}  // namespace
