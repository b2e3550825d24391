#include "tow/resolve.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_scene.h"
#include "tools/order_lines.h"
#include "tow/chains.h"
#include "tow/checks.h"
#include "tow/contests.h"

namespace {

// Every tower pulls 163 per warp (one engine of type 1, no waypoint), so a
// row's strengths are its towers' warps. Ships without an order stand at
// warp 9 with a waypoint, so that a stop by a tow pair shows.
void Stage(TowScene& scene, const std::vector<TowOrderSpec>& orders) {
  for (const TowOrderSpec& o : orders) {
    scene.Place(o.target);
    scene.Set(o.target, ShipField::Warp, 9);
    scene.Set(o.target, ShipField::WaypointDX, 3);
  }
  for (const TowOrderSpec& o : orders) {
    scene.Order(o.tower, o.target);
    scene.Set(o.tower, ShipField::Warp, o.strength);
    scene.Set(o.tower, ShipField::WaypointDX, 0);
    scene.Set(o.tower, ShipField::EngineType, 1);
  }
}

struct ResolveCase {
  const char* name;
  const char* orders;
  std::vector<std::string> lines;
  std::set<int16_t> cancelled;  // towers whose order ends cancelled
  std::set<int16_t> towed;      // ships stopped as the towed ship of a pair
};

void ExpectOutcome(const TowScene& scene, const std::vector<TowOrderSpec>& orders,
                   const ResolveCase& c) {
  std::map<int16_t, int16_t> order_of;
  std::set<int16_t> ships;
  for (const TowOrderSpec& o : orders) {
    order_of[o.tower] = o.target;
    ships.insert(o.tower);
    ships.insert(o.target);
  }
  for (int16_t ship : ships) {
    SCOPED_TRACE("ship " + std::to_string(ship));
    bool tower = order_of.count(ship) != 0;
    bool keeps = tower && c.cancelled.count(ship) == 0;
    EXPECT_EQ(scene.Get(ship, ShipField::Mission), keeps ? 7 : 0);
    EXPECT_EQ(scene.Get(ship, ShipField::TowTarget), keeps ? order_of[ship] : 0);
    if (c.towed.count(ship) != 0) {
      EXPECT_EQ(scene.Get(ship, ShipField::Warp), 0);
      EXPECT_EQ(scene.Get(ship, ShipField::WaypointDX), 0);
    } else {
      EXPECT_NE(scene.Get(ship, ShipField::Warp), 0);
    }
  }
}

TEST(ResolvePosition, ContestsAndRingsFollowTheirStrengths) {
  const ResolveCase cases[] = {
      {"stronger of two wins",
       "21>20:5 22>20:8",
       {"Ship 21 losing a multiple tow.", "Resulting tow pair: 22 towing 20."},
       {21},
       {20}},
      {"equal strength: lower number wins",
       "21>20:5 22>20:5",
       {"Ship 22 losing a multiple tow.", "Resulting tow pair: 21 towing 20."},
       {22},
       {20}},
      {"four contenders",
       "2>1:5 3>1:8 4>1:8 5>1:1",
       {"Ship 2 losing a multiple tow.", "Ship 4 losing a multiple tow.",
        "Ship 5 losing a multiple tow.", "Resulting tow pair: 3 towing 1."},
       {2, 4, 5},
       {1}},
      {"two contests in order of the towed ships",
       "3>1:5 4>2:5 5>1:7 6>2:2",
       {"Ship 3 losing a multiple tow.", "Resulting tow pair: 5 towing 1.",
        "Ship 6 losing a multiple tow.", "Resulting tow pair: 4 towing 2."},
       {3, 6},
       {1, 2}},
      {"ring of two",
       "30>31:5 31>30:8",
       {"Strongest ship of a tow ring: 31.", "Breaking tow chain from 30 to 31.",
        "Found a pair from a tow ring: 31 towing 30."},
       {30},
       {30}},
      {"ring of two, equal strength",
       "30>31:5 31>30:5",
       {"Strongest ship of a tow ring: 30.", "Breaking tow chain from 31 to 30.",
        "Found a pair from a tow ring: 30 towing 31."},
       {31},
       {31}},
      {"ring of three leaves one ship",
       "1>2:1 2>3:9 3>1:4",
       {"Strongest ship of a tow ring: 2.", "Breaking tow chain from 1 to 2.",
        "Found a pair from a tow ring: 2 towing 3.", "Breaking tow chain from 3 to 1.",
        "Remaining ship of tow ring: 1."},
       {1, 3},
       {3}},
      {"ring of four",
       "1>2:1 2>3:2 3>4:9 4>1:3",
       {"Strongest ship of a tow ring: 3.", "Breaking tow chain from 2 to 3.",
        "Found a pair from a tow ring: 3 towing 4.", "Breaking tow chain from 4 to 1.",
        "Found a pair from a tow ring: 1 towing 2."},
       {2, 4},
       {4, 2}},
      {"two rings, the stronger first",
       "1>2:1 2>1:2 3>4:5 4>3:3",
       {"Strongest ship of a tow ring: 3.", "Breaking tow chain from 4 to 3.",
        "Found a pair from a tow ring: 3 towing 4.", "Strongest ship of a tow ring: 2.",
        "Breaking tow chain from 1 to 2.", "Found a pair from a tow ring: 2 towing 1."},
       {4, 1},
       {4, 1}},
      {"ring opened from outside",
       "1>2:3 2>1:5 3>1:4",
       {"Breaking tow chain from 1 to 2.", "Ship 3 losing a multiple tow.",
        "Resulting tow pair: 2 towing 1."},
       {1, 3},
       {1}},
      {"ring of four with a tower from outside",
       "1>2:1 2>3:2 3>4:5 4>1:3 5>2:4",
       {"Breaking tow chain from 2 to 3.", "Breaking tow chain from 4 to 1.",
        "Found a tow pair: 3 towing 4.", "Ship 1 losing a multiple tow.",
        "Resulting tow pair: 5 towing 2."},
       {2, 4, 1},
       {4, 2}},
      {"simple pair", "10>12", {"Found a tow pair: 10 towing 12."}, {}, {12}},
      {"chain of four pairs up",
       "1>2 2>3 3>4 4>5",
       {"Breaking tow chain from 2 to 3.", "Found a tow pair: 1 towing 2.",
        "Breaking tow chain from 4 to 5.", "Found a tow pair: 3 towing 4."},
       {2, 4},
       {2, 4}},
      {"chain downwards",
       "4>3 3>2 2>1",
       {"Breaking tow chain from 3 to 2.", "Found a tow pair: 4 towing 3.",
        "Found a tow pair: 2 towing 1."},
       {3},
       {3, 1}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    std::vector<TowOrderSpec> orders = ParseOrderLine(c.orders);
    Stage(scene, orders);
    EXPECT_TRUE(scene.Resolve().ok());
    EXPECT_EQ(scene.Lines(), c.lines);
    ExpectOutcome(scene, orders, c);
    EXPECT_EQ(scene.resolution->group.entries_left, 0);
  }
}

TEST(WalkChainsAndPairs, BreaksChainsAndLeavesContestsAndRings) {
  struct WalkCase {
    const char* name;
    const char* orders;
    std::vector<std::string> lines;
    std::vector<int16_t> left;  // the group handed on to the contests and rings
  };
  const WalkCase cases[] = {
      {"pair", "10>12", {"Found a tow pair: 10 towing 12."}, {}},
      {"chain of three",
       "1>2 2>3",
       {"Breaking tow chain from 2 to 3.", "Found a tow pair: 1 towing 2."},
       {}},
      {"chain into a lower ship",
       "3>2 2>1",
       {"Breaking tow chain from 2 to 1.", "Found a tow pair: 3 towing 2."},
       {}},
      {"two towers of a chain", "1>3 2>3 3>4", {"Breaking tow chain from 3 to 4."}, {1, 2, 3}},
      {"ring untouched", "1>2 2>1", {}, {1, 2}},
      {"ring with a tower from outside",
       "1>2 2>1 3>1",
       {"Breaking tow chain from 1 to 2."},
       {1, 2, 3}},
      {"pair beside a ring", "5>6 6>5 7>8", {"Found a tow pair: 7 towing 8."}, {5, 6}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    Stage(scene, ParseOrderLine(c.orders));
    Resolution& r = scene.Gather();
    ASSERT_GT(CheckTowOrders(r), 0);
    PruneGroup(r);
    EXPECT_EQ(WalkChainsAndPairs(r), kNoTowFailure);
    EXPECT_EQ(scene.Lines(), c.lines);
    std::vector<int16_t> left;
    for (int k = FirstInGroup(r.group); k != 0; k = NextInGroup(r.group, k)) {
      left.push_back(r.group[k].ship_id);
    }
    EXPECT_EQ(left, c.left);
  }
}

// The ring stage works on whatever group it is given, rings or not: each pass
// opens at the strongest ship left. Here ship 1 is towed twice, which the
// earlier stages would have settled first.
TEST(SettleTowRings, OpensAtTheStrongestShipLeftOfAnyGroup) {
  TowScene scene;
  Stage(scene, ParseOrderLine("1>2:5 2>1:3 3>1:9 4>5:2 5>4:1"));
  Resolution& r = scene.Gather();
  ASSERT_EQ(CheckTowOrders(r), 5);
  EXPECT_EQ(SettleTowRings(r), kNoTowFailure);
  EXPECT_EQ(scene.Lines(), (std::vector<std::string>{
                               "Strongest ship of a tow ring: 3.",
                               "Found a pair from a tow ring: 3 towing 1.",
                               "Breaking tow chain from 1 to 2.",
                               "Remaining ship of tow ring: 2.",
                               "Strongest ship of a tow ring: 4.",
                               "Breaking tow chain from 5 to 4.",
                               "Found a pair from a tow ring: 4 towing 5.",
                           }));
  EXPECT_EQ(r.group.entries_left, 0);
}

// Each stage returns the internal failure it meets, and stops there, when it
// is handed a group that the stages before it would not leave: here ship 3
// stands at the position with no order, and nothing prunes it.
TEST(TowStages, ReturnTheFailureTheyMeet) {
  struct StageCase {
    const char* name;
    TowFailure (*stage)(Resolution&);
    TowFailure failure;
    std::vector<std::string> lines;
  };
  const StageCase cases[] = {
      {"the walk visits a ship that does not tow",
       WalkChainsAndPairs,
       kNeitherTowerNorTowed,
       {"Found a tow pair: 1 towing 2."}},
      {"a contest of a single tower", SettleMultipleTows, kTowedByTooFewTowers, {}},
      {"a ring that leaves one ship",
       SettleTowRings,
       kOneShipLeftInRing,
       {"Strongest ship of a tow ring: 1.", "Found a pair from a tow ring: 1 towing 2."}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    Stage(scene, ParseOrderLine("1>2:5"));
    scene.Place(3);
    Resolution& r = scene.Gather();
    ASSERT_EQ(CheckTowOrders(r), 1);
    EXPECT_EQ(c.stage(r), c.failure);
    EXPECT_EQ(scene.Lines(), c.lines);
  }
}

TEST(ResolvePosition, ChainEndWithoutOrderIsLeftFree) {
  TowScene scene;
  Stage(scene, ParseOrderLine("1>2 2>3"));
  scene.Resolve();
  EXPECT_EQ(scene.Get(3, ShipField::Warp), 9);  // ship 3 keeps its own orders
  EXPECT_EQ(scene.Get(3, ShipField::WaypointDX), 3);
}

TEST(ResolvePosition, ShipWithoutFuelCanStillBeTowed) {
  TowScene scene;
  Stage(scene, ParseOrderLine("1>2 2>3"));
  scene.Set(2, ShipField::Neutronium, 0);
  scene.Resolve();
  EXPECT_EQ(scene.Lines(), (std::vector<std::string>{"Ship 2 trying to tow without fuel.",
                                                     "Found a tow pair: 1 towing 2."}));
  EXPECT_EQ(scene.Get(2, ShipField::Mission), 0);
  EXPECT_EQ(scene.Get(2, ShipField::TowTarget), 3);  // kept on record
  EXPECT_EQ(scene.Get(2, ShipField::Warp), 0);
}

TEST(ResolvePosition, GathersOnlyItsPositionAndMarksItDone) {
  TowScene scene;
  scene.Order(3, 7);
  scene.Set(5, ShipField::PosX, TowScene::kX);  // same x, other y: elsewhere
  scene.Set(5, ShipField::PosY, 1);
  scene.Resolve();
  for (int ship = 1; ship <= scene.game->ships.count; ++ship) {
    EXPECT_EQ(scene.resolution->done[static_cast<size_t>(ship)], ship == 3 || ship == 7) << ship;
  }
}

}  // namespace

namespace {

// Cancels ship 1's order behind the resolution's back when the first
// decision is handed over: the records then disagree with the group's
// bookkeeping, which is what the internal checks guard against and what no
// game can bring about.
class MeddlingSink final : public DecisionSink {
 public:
  explicit MeddlingSink(TowScene& scene) : scene_(scene) {}
  void Take(const Decision& decision) override {
    lines.push_back(decision.text);
    scene_.Set(1, ShipField::Mission, 0);
  }
  std::vector<std::string> lines;

 private:
  TowScene& scene_;
};

// Ship 2 is left with one tower counted and none in force, which the contests
// meet: the failure ends the resolution there, the position of ships 10 and
// 11 is never reached, and every change made before it stays.
TEST(ResolveAllPositions, StopsAtTheFirstFailureAndKeepsWhatItChanged) {
  TowScene scene;
  scene.Order(1, 2);
  scene.Order(3, 3);
  scene.Order(10, 11);
  for (int16_t ship : {10, 11}) scene.Set(ship, ShipField::PosY, 1);
  scene.Set(11, ShipField::Warp, 9);
  MeddlingSink sink(scene);
  auto resolution = std::make_unique<Resolution>(*scene.game, scene.settings, sink);
  const Status failure = ResolveAllPositions(*resolution);
  EXPECT_EQ(failure.code, kTowedByTooFewTowers);
  EXPECT_EQ(failure.problem, FileProblem::kNone);  // the code alone says which
  EXPECT_EQ(sink.lines, std::vector<std::string>{"Ship 3 trying to tow itself."});
  EXPECT_EQ(resolution->x, TowScene::kX);  // where it failed
  EXPECT_EQ(resolution->y, TowScene::kY);
  EXPECT_EQ(scene.Get(3, ShipField::Mission), 0);  // the rejection before it stays
  EXPECT_EQ(scene.Get(3, ShipField::TowTarget), 0);
  EXPECT_EQ(scene.Get(10, ShipField::Mission), kTowMission);
  EXPECT_EQ(scene.Get(10, ShipField::TowTarget), 11);
  EXPECT_EQ(scene.Get(11, ShipField::Warp), 9);
  EXPECT_FALSE(resolution->done[10]);
}

// The ships above 500 are visited, and can give and take orders, only in a
// game of 999.
TEST(ResolveAllPositions, VisitsTheShipsOfTheGamesCount) {
  for (int16_t count : {kStandardShipCount, kLargeShipCount}) {
    SCOPED_TRACE(std::to_string(count) + " ships");
    TowScene scene;
    scene.game->ships.count = count;
    scene.Place(601);
    scene.Order(600, 601);
    scene.Order(999, 999);
    scene.Set(999, ShipField::PosX, 1);
    scene.Order(3, 4);
    EXPECT_TRUE(ResolveAllPositions(scene.Begin()).ok());
    const std::vector<std::string> in_500 = {"Found a tow pair: 3 towing 4."};
    const std::vector<std::string> in_999 = {"Found a tow pair: 3 towing 4.",
                                             "Found a tow pair: 600 towing 601.",
                                             "Ship 999 trying to tow itself."};
    EXPECT_EQ(scene.Lines(), count == kStandardShipCount ? in_500 : in_999);
    EXPECT_EQ(scene.Get(999, ShipField::Mission), count == kStandardShipCount ? 7 : 0);
    for (int ship = 1; ship <= kMaxShipCount; ++ship) {
      EXPECT_EQ(scene.resolution->done[static_cast<size_t>(ship)], ship <= count) << ship;
    }
  }
}

// Every ship of the game at one position, each towing the next: the group
// holds them all, and the chain pairs up from its lowest ship.
TEST(ResolvePosition, ChainThroughEveryShipOfTheGame) {
  for (int16_t count : {kStandardShipCount, kLargeShipCount}) {
    SCOPED_TRACE(std::to_string(count) + " ships");
    TowScene scene;
    scene.game->ships.count = count;
    for (int16_t ship = 1; ship < kMaxShipCount; ++ship) {
      scene.Order(ship, static_cast<int16_t>(ship + 1));
    }
    scene.Place(kMaxShipCount);
    EXPECT_EQ(scene.Gather().group.entries_left, count);
    EXPECT_TRUE(scene.Resolve().ok());
    EXPECT_EQ(scene.resolution->group.entries_left, 0);
    // In a game of 500 the order of ship 500 names a ship that is not in it.
    std::vector<std::string> expected;
    int last_tower = kLargeShipCount - 1;
    if (count == kStandardShipCount) {
      expected.push_back("Ship 500 trying to tow non-present ship 501.");
      last_tower = kStandardShipCount - 1;
    }
    for (int k = 1; k <= last_tower; k += 2) {
      if (k + 1 <= last_tower) {
        expected.push_back("Breaking tow chain from " + std::to_string(k + 1) + " to " +
                           std::to_string(k + 2) + ".");
      }
      expected.push_back("Found a tow pair: " + std::to_string(k) + " towing " +
                         std::to_string(k + 1) + ".");
    }
    EXPECT_EQ(scene.Lines(), expected);
    // Ship 998's order: broken in the chain, or never looked at.
    EXPECT_EQ(scene.Get(998, ShipField::Mission), count == kStandardShipCount ? 7 : 0);
  }
}

}  // namespace

// A sink that can take no more stops the resolution: no position after it
// is settled.
namespace {

// Takes decisions until it has `room` of them, then stops.
class FullSink final : public DecisionSink {
 public:
  explicit FullSink(size_t room) : room_(room) {}
  void Take(const Decision& decision) override { lines.push_back(decision.text); }
  bool Stopped() const override { return lines.size() >= room_; }
  std::vector<std::string> lines;

 private:
  size_t room_;
};

TEST(ResolveAllPositions, StopsOnceTheSinkHasStopped) {
  for (size_t room : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(room);
    TowScene scene;
    scene.Order(1, 1);
    scene.Order(3, 3);
    scene.Set(3, ShipField::PosX, TowScene::kX + 1);  // a position of its own
    scene.game->ships.count = 3;
    FullSink sink(room);
    Resolution resolution(*scene.game, scene.settings, sink);
    EXPECT_TRUE(ResolveAllPositions(resolution).ok());
    std::vector<std::string> expected = {"Ship 1 trying to tow itself."};
    if (room == 2) expected.push_back("Ship 3 trying to tow itself.");
    EXPECT_EQ(sink.lines, expected);
  }
}

}  // namespace
