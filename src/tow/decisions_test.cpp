/*
 * Checks the decisions a resolution hands to its sink: their order, kind, reason, position, named
 * ships, strengths and field changes. Each scene is written as a line of orders, staged with fixed
 * owners and warps and resolved; the decisions it collected are then compared one by one with a
 * table. One test runs the same records a second time through a sink that declines details, to
 * show that only the lists differ. The last test holds the printed names to plain strings.
 */
#include "tow/decisions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_scene.h"
#include "tools/order_lines.h"
#include "tow/positions.h"
#include "tow/resolve.h"

namespace {

// A ship a decision is expected to name. Staged owners run from 0 to 6, so -1 is free to mark a
// number without a record, whose owner is then not compared.
struct Named {
  int16_t ship;
  int16_t owner;  // -1: no record
};

struct Change {
  int16_t ship;
  ShipField field;
  int16_t before, after;
};

// One row of a table. Position and text have no place in it: the position is the same for every
// row, and the text only labels failures.
struct Expected {
  DecisionKind kind;
  RejectReason reason;
  std::vector<Named> ships;
  // 64 bits are enough here, the largest staged strength being 8 * 163 = 1304.
  std::vector<std::pair<int16_t, int64_t>> strengths;
  std::vector<Change> changes;
};

// Decisions, ships, strengths and changes are all matched by index, so their order counts. Each
// size is asserted before its loop, which keeps the index inside the expected list; a failed
// assertion leaves this function but not the calling test.
void ExpectDecisions(const TowScene& scene, const std::vector<Expected>& expected) {
  const std::vector<Decision>& got = scene.Decisions();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(got[i].text);
    const Decision& d = got[i];
    const Expected& e = expected[i];
    EXPECT_EQ(d.kind, e.kind);
    EXPECT_EQ(d.reason, e.reason);
    EXPECT_EQ(d.x, TowScene::kX);
    EXPECT_EQ(d.y, TowScene::kY);
    ASSERT_EQ(d.ships.size(), e.ships.size());
    for (size_t s = 0; s < d.ships.size(); ++s) {
      EXPECT_EQ(d.ships[s].number, e.ships[s].ship);
      EXPECT_EQ(d.ships[s].has_record, e.ships[s].owner >= 0);
      if (e.ships[s].owner >= 0) {
        EXPECT_EQ(d.ships[s].owner, e.ships[s].owner);
      }
    }
    ASSERT_EQ(d.strengths.size(), e.strengths.size());
    for (size_t s = 0; s < d.strengths.size(); ++s) {
      EXPECT_EQ(d.strengths[s].ship, e.strengths[s].first);
      // Compared inside EXPECT_TRUE, with the value narrowed for the message, because standard
      // streams have no inserter for a 128-bit integer.
      EXPECT_TRUE(d.strengths[s].strength == e.strengths[s].second)
          << "strength of ship " << d.strengths[s].ship << ": "
          << static_cast<int64_t>(d.strengths[s].strength);
    }
    ASSERT_EQ(d.changes.size(), e.changes.size());
    for (size_t c = 0; c < d.changes.size(); ++c) {
      EXPECT_EQ(d.changes[c].ship, e.changes[c].ship);
      EXPECT_EQ(d.changes[c].field, e.changes[c].field);
      EXPECT_EQ(d.changes[c].before, e.changes[c].before);
      EXPECT_EQ(d.changes[c].after, e.changes[c].after);
    }
  }
}

// Towers pull 163 a warp (one engine of type 1, no waypoint), so their
// strengths are 163 times their warps; every ship is owned by its number
// modulo 7, and towed ships stand at warp 9 with a waypoint.
void Stage(TowScene& scene, const char* orders) {
  // The number after the colon is used as the tower's warp: "21>20:5" has ship 21 tow ship 20 at
  // warp 5, a strength of 5 * 163 = 815.
  for (const TowOrderSpec& o : ParseOrderLine(orders)) {
    scene.Order(o.tower, o.target);
    scene.Set(o.tower, ShipField::Warp, o.strength);
    scene.Set(o.tower, ShipField::EngineType, 1);
  }
  // Must follow the orders, since the mission tells towers from ships that are only towed. A ship
  // that is both, such as 2 in "1>2:3 2>3:4", keeps the warp of its order and gets no waypoint
  // here.
  for (int16_t n = 1; n <= 40; ++n) {
    if (scene.Get(n, ShipField::PosX) != TowScene::kX) continue;
    scene.Set(n, ShipField::Owner, static_cast<int16_t>(n % 7));
    if (scene.Get(n, ShipField::Mission) != kTowMission) {
      scene.Set(n, ShipField::Warp, 9);
      scene.Set(n, ShipField::WaypointDX, 3);
    }
  }
}

// Short names for the tables below. Changes of one ship come in record order, so a row lists W
// before DX and M before T.
constexpr auto W = ShipField::Warp;
constexpr auto DX = ShipField::WaypointDX;
constexpr auto M = ShipField::Mission;
constexpr auto T = ShipField::TowTarget;

// The rejection of 4 comes first although 2 is the lower number, because orders are checked before
// the walk. Ship 2 is towed by 1, so its own order is broken, and the pair then takes its warp
// from 4 to 0.
TEST(Decisions, PairsAndChainsNameTheirShipsAndChanges) {
  TowScene scene;
  Stage(scene, "1>2:3 2>3:4 4>30:2");
  scene.Place(30);
  scene.Set(30, ShipField::PosY, 1);  // elsewhere
  scene.Resolve();
  ExpectDecisions(
      scene, {
                 {DecisionKind::kRejected,
                  RejectReason::kNonPresent,
                  {{4, 4}, {30, 2}},
                  {},
                  {{4, M, 7, 0}, {4, T, 30, 0}}},
                 {DecisionKind::kChainBroken,
                  RejectReason::kNone,
                  {{2, 2}, {3, 3}},
                  {},
                  {{2, M, 7, 0}, {2, T, 3, 0}}},
                 {DecisionKind::kPair, RejectReason::kNone, {{1, 1}, {2, 2}}, {}, {{2, W, 4, 0}}},
             });
}

// Only fields whose value differs are listed: ship 6 already had target 0, so its mission alone
// appears, and ship 2 keeps target 9 when it is rejected for fuel.
TEST(Decisions, RejectionsGiveTheirReasons) {
  TowScene scene;
  scene.settings.one_engine_tow = false;
  Stage(scene, "1>1:1 2>9:1 3>9:1 5>600:1 6>0:1");
  scene.Set(2, ShipField::Neutronium, 0);
  scene.SetHull(2, 2);
  for (int16_t n : {1, 2, 5, 6}) scene.Set(n, ShipField::Hull, 2);  // only ship 3 has one engine
  scene.Resolve();
  ExpectDecisions(
      scene, {
                 {DecisionKind::kRejected,
                  RejectReason::kItself,
                  {{1, 1}},
                  {},
                  {{1, M, 7, 0}, {1, T, 1, 0}}},
                 {DecisionKind::kRejected, RejectReason::kNoFuel, {{2, 2}}, {}, {{2, M, 7, 0}}},
                 {DecisionKind::kRejected,
                  RejectReason::kOneEngine,
                  {{3, 3}},
                  {},
                  {{3, M, 7, 0}, {3, T, 9, 0}}},
                 {DecisionKind::kRejected,
                  RejectReason::kNonPresent,
                  {{5, 5}, {600, -1}},
                  {},
                  {{5, M, 7, 0}, {5, T, 600, 0}}},
                 // Ship 0 is named too, though no record has that number.
                 {DecisionKind::kRejected,
                  RejectReason::kNonPresent,
                  {{6, 6}, {0, -1}},
                  {},
                  {{6, M, 7, 0}}},
             });
}

// Ship 21 loses with 815 against 1304, and the winner's row carries its own strength alone. The
// ring opens at 31 with 6 * 163 = 978, and its strengths follow the ring, 31, 32, 30, rather than
// ship numbers. Three ships make one pair, so 30 is left over.
TEST(Decisions, ContestsAndRingsCarryTheStrengths) {
  TowScene scene;
  Stage(scene, "21>20:5 22>20:8 30>31:2 31>32:6 32>30:4");
  scene.Resolve();
  ExpectDecisions(
      scene,
      {
          {DecisionKind::kContestLost,
           RejectReason::kNone,
           {{21, 0}},
           {{21, 815}, {22, 1304}},
           {{21, M, 7, 0}, {21, T, 20, 0}}},
          {DecisionKind::kContestPair,
           RejectReason::kNone,
           {{22, 1}, {20, 6}},
           {{22, 1304}},
           {{20, W, 9, 0}, {20, DX, 3, 0}}},
          {DecisionKind::kRingStrongest,
           RejectReason::kNone,
           {{31, 3}},
           {{31, 978}, {32, 652}, {30, 326}},
           {}},
          {DecisionKind::kChainBroken,
           RejectReason::kNone,
           {{30, 2}, {31, 3}},
           {},
           {{30, M, 7, 0}, {30, T, 31, 0}}},
          {DecisionKind::kRingPair, RejectReason::kNone, {{31, 3}, {32, 4}}, {}, {{32, W, 4, 0}}},
          {DecisionKind::kChainBroken,
           RejectReason::kNone,
           {{32, 4}, {30, 2}},
           {},
           {{32, M, 7, 0}, {32, T, 30, 0}}},
          {DecisionKind::kRingRemaining, RejectReason::kNone, {{30, 2}}, {}, {}},
      });
}

// A sink that reads only the lines, as the log of a run without a report.
class LinesOnlySink final : public DecisionSink {
 public:
  // Copies, because the resolution builds each decision in the same object and overwrites it with
  // the next.
  void Take(const Decision& decision) override { decisions.push_back(decision); }
  bool ReadsDetails() const override { return false; }
  std::vector<Decision> decisions;
};

// Such a sink gets every decision with its kind, reason, place and line, and
// none of the lists; the records end as they do for a sink that reads all.
TEST(Decisions, ASinkOfLinesAloneGetsThemWithoutTheLists) {
  TowScene scene;
  Stage(scene, "1>1:1 21>20:5 22>20:8 30>31:2 31>32:6 32>30:4 40>41:3");
  // Taken before the scene resolves and changes its own records, so that both runs start from the
  // same ones.
  GameTables game = *scene.game;
  ASSERT_TRUE(scene.Resolve().ok());
  LinesOnlySink sink;
  auto resolution = std::make_unique<Resolution>(game, scene.settings, sink);
  ShipsByPosition links;
  LinkShipsByPosition(game.ships, links);
  ASSERT_TRUE(ResolvePosition(*resolution, scene.lowest, links).ok());
  // The plain pair 40 and 41 precedes the contest over 20: the walk comes before contests, and
  // contests before rings.
  const std::vector<std::string> lines = {
      "Ship 1 trying to tow itself.",
      "Found a tow pair: 40 towing 41.",
      "Ship 21 losing a multiple tow.",
      "Resulting tow pair: 22 towing 20.",
      "Strongest ship of a tow ring: 31.",
      "Breaking tow chain from 30 to 31.",
      "Found a pair from a tow ring: 31 towing 32.",
      "Breaking tow chain from 32 to 30.",
      "Remaining ship of tow ring: 30.",
  };
  EXPECT_EQ(scene.Lines(), lines);
  const std::vector<Decision>& full = scene.Decisions();
  ASSERT_EQ(sink.decisions.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) {
    const Decision& d = sink.decisions[i];
    SCOPED_TRACE(d.text);
    EXPECT_EQ(d.text, lines[i]);
    EXPECT_EQ(d.kind, full[i].kind);
    EXPECT_EQ(d.reason, full[i].reason);
    EXPECT_EQ(d.x, TowScene::kX);
    EXPECT_EQ(d.y, TowScene::kY);
    EXPECT_TRUE(d.ships.empty());
    EXPECT_TRUE(d.strengths.empty());
    EXPECT_TRUE(d.changes.empty());
    // Proves the full run did name ships, so the empty lists come from ReadsDetails.
    EXPECT_FALSE(full[i].ships.empty());
  }
  // 41 is the highest ship the orders name. Whole records are compared, which also covers fields
  // no decision reports.
  for (int16_t n = 1; n <= 41; ++n) {
    EXPECT_EQ(game.ships[n].bytes, scene.game->ships[n].bytes) << "ship " << n;
  }
}

// Written as literals because a kind without its case in the switch would yield an empty string.
TEST(Decisions, NamesOfKindsReasonsAndFields) {
  EXPECT_STREQ(DecisionKindName(DecisionKind::kRejected), "rejected");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kChainBroken), "chain-broken");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kPair), "pair");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kContestLost), "contest-lost");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kContestPair), "contest-pair");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kRingStrongest), "ring-strongest");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kRingPair), "ring-pair");
  EXPECT_STREQ(DecisionKindName(DecisionKind::kRingRemaining), "ring-remaining");
  EXPECT_STREQ(RejectReasonName(RejectReason::kItself), "itself");
  EXPECT_STREQ(RejectReasonName(RejectReason::kNoFuel), "no-fuel");
  EXPECT_STREQ(RejectReasonName(RejectReason::kForeignCloaked), "foreign-cloaked");
  EXPECT_STREQ(RejectReasonName(RejectReason::kOneEngine), "one-engine");
  EXPECT_STREQ(RejectReasonName(RejectReason::kNonPresent), "non-present");
  EXPECT_STREQ(ShipFieldName(ShipField::WaypointDY), "WaypointDY");
  EXPECT_STREQ(ShipFieldName(ShipField::TowTarget), "TowTarget");
}

}  // namespace
