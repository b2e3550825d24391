// Games of 999 ships through the built program: a ship.hst of at least
// 106,895 bytes holds 999 ships, a shorter one 500.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

// Positions across ship 500 and up to ship 999. Towers pull with their warp
// alone (engine type 5, hull 15, no waypoint); every other ship has a warp and
// a waypoint, so that a stop shows.
constexpr const char* kLargeGameTable = R"(
ships 999
hull 15 2
#    NUMBER OWNER    X    Y WARP DX DY ENGINE HULL MISSION  TOW FUEL
# A ship below 500 towing one above it, at a position of its own.
ship      5     1 3000 3000    6  0  0      5   15       7  900  100
ship    900     2 3000 3000    9 30 40      5   15       0    0  100
# A foreign ship above 500 on the cloak mission, elsewhere.
ship     10     1 3100 3100    5  0  0      5   15       7  960  100
ship    960     2 3200 3200    9 30 40      5   15      10    0  100
# A chain across 500: 450 tows 550, which tows 998.
ship    450     1 2400 2400    6  0  0      5   15       7  550  100
ship    550     2 2400 2400    7 30 40      5   15       7  998  100
ship    998     3 2400 2400    9 30 40      5   15       0    0  100
# A ring of three across 500: 505 is the strongest.
ship    497     1 2200 2200    4  0  0      5   15       7  505  100
ship    505     2 2200 2200    8  0  0      5   15       7  800  100
ship    800     3 2200 2200    6 30 40      5   15       7  497  100
# A contest across 500: 498, 502 and 700 tow 503; 502 is the strongest.
ship    498     4 2100 2100    5  0  0      5   15       7  503  100
ship    502     5 2100 2100    9  0  0      5   15       7  503  100
ship    700     6 2100 2100    7  0  0      5   15       7  503  100
ship    503     7 2100 2100    9 30 40      5   15       0    0  100
# A pair across 500.
ship    499     1 2000 2000    6  0  0      5   15       7  501  100
ship    501     2 2000 2000    9 30 40      5   15       0    0  100
# A ring of two with ship 999, the stronger.
ship    600     1 2300 2300    5 30 40      5   15       7  999  100
ship    999     2 2300 2300    9  0  0      5   15       7  600  100
# Orders of the highest ships that cannot be carried out.
ship    994     1 2800 2800    5  0  0      5   15       7  994  100
ship    995     1 2700 2700    5  0  0      5   15       7 1000  100
ship    996     1 2500 2500    5  0  0      5   15       7  200  100
ship    200     3 2600 2600    9 30 40      5   15       0    0  100
)";

// The fields of each ship that a run sets to 0.
using Cleared = std::vector<std::pair<int, std::vector<ShipField>>>;

// A towed ship stops; a refused or broken order is cancelled; a towed ship
// whose own order is broken has both.
const std::vector<ShipField> kStopped = {ShipField::Warp, ShipField::WaypointDX,
                                         ShipField::WaypointDY};
const std::vector<ShipField> kCancelled = {ShipField::Mission, ShipField::TowTarget};
const std::vector<ShipField> kCancelledAndStopped = {ShipField::Mission, ShipField::TowTarget,
                                                     ShipField::Warp, ShipField::WaypointDX,
                                                     ShipField::WaypointDY};

std::vector<uint8_t> WithCleared(std::vector<uint8_t> bytes, const Cleared& cleared) {
  for (const auto& [ship, fields] : cleared) {
    for (ShipField field : fields) SetShipFieldOf(bytes, ship, field, 0);
  }
  return bytes;
}

GameFixture LargeGame() { return GameOfTable(kLargeGameTable); }

const std::vector<std::string> kLargeGameLines = {
    "Found a tow pair: 5 towing 900.",
    "Ship 10 trying to tow foreign cloaked ship 960.",
    "Breaking tow chain from 550 to 998.",
    "Found a tow pair: 450 towing 550.",
    "Strongest ship of a tow ring: 505.",
    "Breaking tow chain from 497 to 505.",
    "Found a pair from a tow ring: 505 towing 800.",
    "Breaking tow chain from 800 to 497.",
    "Remaining ship of tow ring: 497.",
    "Ship 498 losing a multiple tow.",
    "Ship 700 losing a multiple tow.",
    "Resulting tow pair: 502 towing 503.",
    "Found a tow pair: 499 towing 501.",
    "Strongest ship of a tow ring: 999.",
    "Breaking tow chain from 600 to 999.",
    "Found a pair from a tow ring: 999 towing 600.",
    "Ship 994 trying to tow itself.",
    "Ship 995 trying to tow non-present ship 1000.",
    "Ship 996 trying to tow non-present ship 200.",
};

const Cleared kLargeGameCleared = {
    {900, kStopped},
    {10, kCancelled},
    {550, kCancelledAndStopped},
    {497, kCancelled},
    {800, kCancelledAndStopped},
    {498, kCancelled},
    {700, kCancelled},
    {503, kStopped},
    {501, kStopped},
    {600, kCancelledAndStopped},
    {994, kCancelled},
    {995, kCancelled},
    {996, kCancelled},
};

// The same file one byte short of 999 records: a game of 500, in which every
// ship above 500 is no ship and is never looked at.
const std::vector<std::string> kCutGameLines = {
    "Ship 5 trying to tow non-present ship 900.",   "Ship 10 trying to tow non-present ship 960.",
    "Ship 450 trying to tow non-present ship 550.", "Ship 497 trying to tow non-present ship 505.",
    "Ship 498 trying to tow non-present ship 503.", "Ship 499 trying to tow non-present ship 501.",
};

const Cleared kCutGameCleared = {
    {5, kCancelled},   {10, kCancelled},  {450, kCancelled},
    {497, kCancelled}, {498, kCancelled}, {499, kCancelled},
};

TEST(LargeGame, TheTableWritesAFileOf999Ships) {
  GameFixture game = LargeGame();
  EXPECT_EQ(game.ship_count, 999);
  EXPECT_EQ(ShipFileBytes(game).size(), 106895U);
  EXPECT_EQ(ShipFileBytes(GameFixture{}).size(), 53502U);
  // The first 500 records of a game of 999 are those of a game of 500.
  GameFixture low = GameOfTable("ship 499 1 2000 2000 6 0 0 5 15 7 501 100\n");
  std::vector<uint8_t> small = ShipFileBytes(low);
  low.ship_count = 999;
  std::vector<uint8_t> large = ShipFileBytes(low);
  EXPECT_EQ(std::vector<uint8_t>(large.begin(), large.begin() + 53502), small);

  struct Refused {
    const char* table;
    const char* error;
  };
  const Refused refused[] = {
      {"ship 501 1 0 0 0 0 0 0 0 0 0 0\n", "line 1: ship 501 in a game of 500 ships"},
      {"ship 700 1 0 0 0 0 0 0 0 0 0 0\nships 500\n", "line 1: ship 700 in a game of 500 ships"},
      {"ships 999\nship 1000 1 0 0 0 0 0 0 0 0 0 0\n",
       "line 2: cannot read \"ship 1000 1 0 0 0 0 0 0 0 0 0 0\""},
      {"ships 700\n", "line 1: cannot read \"ships 700\""},
      {"ships\n", "line 1: cannot read \"ships\""},
  };
  for (const Refused& r : refused) {
    GameFixture parsed;
    std::string error;
    EXPECT_FALSE(ParseGameTable(r.table, parsed, error)) << r.table;
    EXPECT_EQ(error, r.error);
  }
}

// Every position settled as in a game of 500, across ship 500 and up to 999;
// only the fields of the decisions change, and what follows the 999 records
// stays, whether ship.hst is replaced or (having a second name) rewritten in
// place.
TEST(LargeGame, SettlesEveryShipUpTo999) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced");
    ScratchDir dir;
    WriteGameInto(LargeGame(), dir.path());
    std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    ASSERT_EQ(before.size(), 106895U);
    before.insert(before.end(), {'t', 'a', 'i', 'l'});
    ASSERT_TRUE(WriteFileBytes(dir / "ship.hst", before));
    std::error_code error;
    if (in_place) std::filesystem::create_hard_link(dir / "ship.hst", dir / "second name", error);
    if (error) GTEST_SKIP() << "no hard link here: " << error.message();
    RunResult result = RunSkyhaulBinary(In(dir.path()));
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, kLargeGameLines));
    EXPECT_NE(result.screen.find("Strongest ship of a tow ring: 999.\n"
                                 "Breaking tow chain from 600 to 999.\n"
                                 "Found a pair from a tow ring: 999 towing 600.\n"),
              std::string::npos);
    const std::vector<uint8_t> expected = WithCleared(before, kLargeGameCleared);
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), expected));
    if (in_place) {
      EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "second name"), expected));
    }
  }
}

// The size decides at its edges: one byte short of 999 records is a game of
// 500 (and all it holds beyond ship 500 stays); 106,895 bytes and more are a
// game of 999.
TEST(LargeGame, TheFileSizeDecides) {
  struct Case {
    uintmax_t size;
    const std::vector<std::string>* lines;
    const Cleared* cleared;
  };
  const Case cases[] = {
      {53502, &kCutGameLines, &kCutGameCleared},
      {106894, &kCutGameLines, &kCutGameCleared},
      {106895, &kLargeGameLines, &kLargeGameCleared},
      {106896, &kLargeGameLines, &kLargeGameCleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    ScratchDir dir;
    WriteGameInto(LargeGame(), dir.path());
    std::filesystem::resize_file(dir / "ship.hst", c.size);
    std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    RunResult result = RunSkyhaulBinary(In(dir.path(), {"/bf0"}));
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, *c.lines));
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), WithCleared(before, *c.cleared)));
  }
}

}  // namespace
