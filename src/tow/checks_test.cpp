/*
 * Checks which tow orders are refused, with what text, and what is left of them. The table tests
 * build a scene per case, resolve it fully and compare the log lines, so an order that passes
 * shows up as a pair found by a later stage. One test instead gathers the position and calls
 * CheckTowOrders itself, to see the counts and strengths before the later stages run.
 */
#include "tow/checks.h"

#include <gtest/gtest.h>

#include "tests/support/test_scene.h"

namespace {

// The two fields are read after the full resolution, so 7 and 2 mean that the order also survived
// the pairing, while 0 and 0 mean that it was cancelled.
struct CheckResult {
  std::vector<std::string> lines;
  int16_t mission;
  int16_t tow_target;
};

// Resolves the scene and reports what became of ship 1's order.
CheckResult ResolveOrderOfShip1(TowScene& scene) {
  scene.Resolve();
  return {scene.Lines(), scene.Get(1, ShipField::Mission), scene.Get(1, ShipField::TowTarget)};
}

TEST(CheckTowOrders, RejectsByTheFirstRuleThatApplies) {
  struct Case {
    const char* name;
    void (*setup)(TowScene&);
    std::vector<std::string> lines;
    int16_t mission;
    int16_t tow_target;
  };
  const Case cases[] = {
      {"tows itself, also without fuel",
       [](TowScene& s) {
         // Both the self rule and the fuel rule fit this order. The text and the cleared target
         // show that the self rule wins, since the fuel rule would have left TowTarget at 1.
         s.Order(1, 1);
         s.Set(1, ShipField::Neutronium, 0);
       },
       {"Ship 1 trying to tow itself."},
       0,
       0},
      {"without fuel keeps its target",
       [](TowScene& s) {
         s.Order(1, 2);
         s.Set(1, ShipField::Neutronium, 0);
       },
       {"Ship 1 trying to tow without fuel."},
       0,
       2},
      {"foreign cloaked ship",
       [](TowScene& s) {
         s.Order(1, 2);
         s.Set(2, ShipField::Owner, 2);
         s.Set(2, ShipField::Mission, 10);
       },
       {"Ship 1 trying to tow foreign cloaked ship 2."},
       0,
       0},
      {"foreign cloaked ship elsewhere: cloak before presence",
       [](TowScene& s) {
         // Ship 40 is both cloaked and away from the position, so either rule would refuse the
         // order; the expected line proves that the cloak rule runs first.
         s.Order(1, 40);
         s.Set(40, ShipField::PosX, 1);
         s.Set(40, ShipField::Owner, 2);
         s.Set(40, ShipField::Mission, 10);
       },
       {"Ship 1 trying to tow foreign cloaked ship 40."},
       0,
       0},
      {"special mission of player 3 cloaks",
       [](TowScene& s) {
         s.Order(1, 2);
         s.Set(2, ShipField::Owner, 3);
         s.Set(2, ShipField::Mission, 9);
       },
       {"Ship 1 trying to tow foreign cloaked ship 2."},
       0,
       0},
      {"special mission of another player does not cloak",
       [](TowScene& s) {
         // Differs from the case before only in the owner, 4 instead of 3, so the rule must look
         // at the owner as well as at mission 9.
         s.Order(1, 2);
         s.Set(2, ShipField::Owner, 4);
         s.Set(2, ShipField::Mission, 9);
       },
       {"Found a tow pair: 1 towing 2."},
       7,
       2},
      {"own cloaked ship",
       [](TowScene& s) {
         s.Order(1, 2);
         s.Set(2, ShipField::Mission, 10);
       },
       {"Found a tow pair: 1 towing 2."},
       7,
       2},
      {"foreign cloaked ship with TowCloakedShips on",
       [](TowScene& s) {
         s.Order(1, 2);
         s.Set(2, ShipField::Owner, 2);
         s.Set(2, ShipField::Mission, 10);
         s.settings.tow_cloaked_ships = true;
       },
       {"Found a tow pair: 1 towing 2."},
       7,
       2},
      {"one engine with OneEngineTow off",
       [](TowScene& s) {
         s.Order(1, 2);
         // Ship 1's default hull has one engine, and the setting is on unless a case turns it off,
         // which the next case relies on.
         s.settings.one_engine_tow = false;
       },
       {"Ship 1 trying to tow with only one engine."},
       0,
       0},
      {"one engine with OneEngineTow on",
       [](TowScene& s) { s.Order(1, 2); },
       {"Found a tow pair: 1 towing 2."},
       7,
       2},
      {"no engines with OneEngineTow off",
       [](TowScene& s) {
         s.Order(1, 2);
         // The rule refuses exactly one engine, not fewer than two, so a hull with 0 engines
         // passes.
         s.SetHull(2, 0);
         s.Set(1, ShipField::Hull, 2);
         s.settings.one_engine_tow = false;
       },
       {"Found a tow pair: 1 towing 2."},
       7,
       2},
      {"hull number outside the table with OneEngineTow off",
       [](TowScene& s) {
         s.Order(1, 2);
         s.Set(1, ShipField::Hull, 200);
         s.settings.one_engine_tow = false;
       },
       {"Found a tow pair: 1 towing 2."},
       7,
       2},
      {"ship elsewhere",
       [](TowScene& s) {
         s.Order(1, 40);
         s.Set(40, ShipField::PosY, 1);
       },
       {"Ship 1 trying to tow non-present ship 40."},
       0,
       0},
      {"target 0",
       [](TowScene& s) { s.Order(1, 0); },
       {"Ship 1 trying to tow non-present ship 0."},
       0,
       0},
      {"target stored as 65535 is written as -1",
       [](TowScene& s) { s.Order(1, -1); },
       {"Ship 1 trying to tow non-present ship -1."},
       0,
       0},
      {"target above 500",
       [](TowScene& s) { s.Order(1, 501); },
       {"Ship 1 trying to tow non-present ship 501."},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    c.setup(scene);
    CheckResult result = ResolveOrderOfShip1(scene);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.mission, c.mission);
    EXPECT_EQ(result.tow_target, c.tow_target);
  }
}

// Ship numbers above 500 name ships only in a game of 999; a record above the
// game's count is never read, whatever it holds.
TEST(CheckTowOrders, ShipNumbersReachTheGamesCount) {
  struct Case {
    const char* name;
    void (*setup)(TowScene&);
    std::string in_500;  // the line in a game of 500 ships
    std::string in_999;
    int16_t target;
    int16_t owner;  // of the target, which has a record only in a game of 999
  };
  const Case cases[] = {
      {"ship 501 at the position",
       [](TowScene& s) {
         // Placed in both games, yet with a count of 500 the record is ignored and the order falls
         // to the presence rule.
         s.Place(501);
         s.Order(1, 501);
       },
       "Ship 1 trying to tow non-present ship 501.", "Found a tow pair: 1 towing 501.", 501, 1},
      {"ship 999 at the position",
       [](TowScene& s) {
         s.Place(999);
         s.Order(1, 999);
       },
       "Ship 1 trying to tow non-present ship 999.", "Found a tow pair: 1 towing 999.", 999, 1},
      {"ship 1000 is no ship", [](TowScene& s) { s.Order(1, 1000); },
       "Ship 1 trying to tow non-present ship 1000.", "Ship 1 trying to tow non-present ship 1000.",
       1000, 0},
      {"foreign ship 700 cloaked elsewhere",
       [](TowScene& s) {
         // In a game of 999 the cloak rule answers first. With 500 ships the number 700 names no
         // ship, so it cannot count as cloaked and the presence rule refuses it.
         s.Order(1, 700);
         s.Place(700);
         s.Set(700, ShipField::PosX, 1);
         s.Set(700, ShipField::Owner, 2);
         s.Set(700, ShipField::Mission, 10);
       },
       "Ship 1 trying to tow non-present ship 700.",
       "Ship 1 trying to tow foreign cloaked ship 700.", 700, 2},
      {"foreign ship 800 cloaked at the position",
       [](TowScene& s) {
         s.Place(800);
         s.Order(1, 800);
         s.Set(800, ShipField::Owner, 3);
         s.Set(800, ShipField::Mission, 9);
       },
       "Ship 1 trying to tow non-present ship 800.",
       "Ship 1 trying to tow foreign cloaked ship 800.", 800, 3},
  };
  for (const Case& c : cases) {
    for (int16_t count : {kStandardShipCount, kLargeShipCount}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " ships");
      TowScene scene;
      scene.game->ships.count = count;
      c.setup(scene);
      const std::string& line = count == kStandardShipCount ? c.in_500 : c.in_999;
      EXPECT_EQ(ResolveOrderOfShip1(scene).lines, std::vector<std::string>{line});
      // The decision names the target with its owner only where it is a ship.
      ASSERT_EQ(scene.Decisions().size(), 1U);
      const std::vector<NamedShip>& named = scene.Decisions()[0].ships;
      // The tower comes first, then the target, as the text names them; the size is asserted
      // before named[1] is read.
      ASSERT_EQ(named.size(), 2U);
      // Target 1000 fails the second condition: it has no record even in the game of 999, so its
      // owner is reported as 0.
      const bool has_record = count == kLargeShipCount && c.target <= kLargeShipCount;
      EXPECT_EQ(named[1].number, c.target);
      EXPECT_EQ(named[1].has_record, has_record);
      EXPECT_EQ(named[1].owner, has_record ? c.owner : 0);
    }
  }
}

TEST(CheckTowOrders, CountsTowersAndTakesStrengthsOfAcceptedOrders) {
  TowScene scene;
  // Three towers share ship 4 while 5 and 6 tow each other, which makes five orders, all accepted.
  // A contest or a ring is no ground for refusal at this stage.
  scene.Order(1, 4);
  scene.Order(2, 4);
  scene.Order(3, 4);
  scene.Order(5, 6);
  scene.Order(6, 5);
  scene.Set(2, ShipField::Warp, 3);
  scene.Set(2, ShipField::EngineType, 2);
  Resolution& r = scene.Gather();
  EXPECT_EQ(CheckTowOrders(r), 5);
  const TowGroup& group = r.group;
  ASSERT_EQ(group.entries_left, 6);
  // Ships 1 to 6 are gathered in ascending order, so slot and ship number agree here.
  EXPECT_EQ(group[4].tower_count, 3);
  EXPECT_EQ(group[5].tower_count, 1);
  EXPECT_EQ(group[6].tower_count, 1);
  EXPECT_EQ(group[1].tower_count, 0);
  EXPECT_TRUE(group.Strength(2) == StrengthValue{163} * 3 * 1 * 4);
}

TEST(CheckTowOrders, LinesFollowTheTowersNumbersAndOthersStay) {
  TowScene scene;
  // The orders are given as 9, 4, 2 but refused as 2, 4, 9, because the group is walked from the
  // lowest number up. Each refusal leaves the other orders untouched, so the walk goes on to the
  // last tower.
  scene.Order(9, 9);
  scene.Order(4, 40);
  scene.Set(40, ShipField::PosX, 1);
  scene.Order(2, 2);
  scene.Resolve();
  EXPECT_EQ(scene.Lines(), (std::vector<std::string>{"Ship 2 trying to tow itself.",
                                                     "Ship 4 trying to tow non-present ship 40.",
                                                     "Ship 9 trying to tow itself."}));
}

}  // namespace
