#include "tow/apply_pair.h"

#include <gtest/gtest.h>

#include "tests/support/test_scene.h"
#include "tow/checks.h"
#include "tow/strength.h"

namespace {

struct Movement {
  int16_t warp, dx, dy;
  bool operator==(const Movement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Movement& m) {
  return out << "warp " << m.warp << " (" << m.dx << ", " << m.dy << ")";
}

struct PairCase {
  const char* name;
  int16_t mode;
  int16_t tower_warp, tower_hull;
  Movement towed;
  int16_t towed_hull;
  Movement expected;
};

// Ship 1 tows ship 2; hull 15 is plain, hull 44 gravitonic, both 2 engines.
Movement Apply(const PairCase& c, TowScene& scene) {
  scene.SetHull(15, 2);
  scene.SetHull(44, 2);
  scene.Order(1, 2);
  scene.Set(1, ShipField::Warp, c.tower_warp);
  scene.Set(1, ShipField::Hull, c.tower_hull);
  scene.Set(2, ShipField::Warp, c.towed.warp);
  scene.Set(2, ShipField::WaypointDX, c.towed.dx);
  scene.Set(2, ShipField::WaypointDY, c.towed.dy);
  scene.Set(2, ShipField::Hull, c.towed_hull);
  scene.settings.break_free_mode = c.mode;
  Resolution& r = scene.Gather();
  ApplyTowPair(r, 1, 2);
  return {scene.Get(2, ShipField::Warp), scene.Get(2, ShipField::WaypointDX),
          scene.Get(2, ShipField::WaypointDY)};
}

TEST(ApplyTowPair, EveryBreakFreeMode) {
  const PairCase cases[] = {
      {"0 stops", 0, 5, 15, {7, 10, -3}, 15, {0, 0, 0}},
      {"0 with nothing to stop", 0, 0, 15, {0, 0, 0}, 15, {0, 0, 0}},
      {"1 pulls back to reach", 1, 5, 15, {9, 300, 400}, 15, {9, 48, 64}},
      {"1 keeps the sign", 1, 5, 15, {9, -300, 400}, 15, {9, -48, 64}},
      {"1 along an axis", 1, 5, 15, {9, 500, 0}, 15, {9, 81, 0}},
      {"1 along an axis downwards", 1, 5, 15, {9, 0, -2000}, 15, {9, 0, -81}},
      {"1 diagonal truncates", 1, 5, 15, {9, 1000, 1000}, 15, {9, 57, 57}},
      {"1 exactly at reach stays", 1, 5, 15, {9, 81, 0}, 15, {9, 81, 0}},
      {"1 within reach stays", 1, 5, 15, {9, 60, 0}, 15, {9, 60, 0}},
      {"1 at warp 0 clears the waypoint", 1, 5, 15, {0, 3, 4}, 15, {0, 0, 0}},
      {"1 ignores a gravitonic hull", 1, 5, 44, {9, 500, 0}, 44, {9, 81, 0}},
      {"2 faster than the tower", 2, 5, 15, {7, 10, 0}, 15, {4, 10, 0}},
      {"2 equal warps count as too fast", 2, 5, 15, {5, 10, 0}, 15, {4, 10, 0}},
      {"2 slower stays", 2, 5, 15, {4, 10, 0}, 15, {4, 10, 0}},
      {"2 gravitonic tower doubles", 2, 5, 44, {9, 10, 0}, 15, {9, 10, 0}},
      {"2 tower at warp 0 stops", 2, 0, 15, {3, 10, 5}, 15, {0, 0, 0}},
      {"3 warp then waypoint", 3, 6, 15, {9, 300, 400}, 15, {5, 15, 20}},
      {"3 tower at warp 0", 3, 0, 15, {9, 300, 400}, 15, {0, 0, 0}},
      {"4 equal flags cap at the tower's warp", 4, 5, 15, {7, 10, 0}, 15, {5, 10, 0}},
      {"4 both gravitonic", 4, 5, 44, {7, 10, 0}, 44, {5, 10, 0}},
      {"4 gravitonic tower", 4, 9, 44, {9, 10, 0}, 15, {9, 10, 0}},
      {"4 gravitonic tower caps at 12", 4, 9, 44, {14, 10, 0}, 15, {12, 10, 0}},
      {"4 gravitonic towed ship", 4, 9, 15, {9, 10, 0}, 44, {6, 10, 0}},
      {"4 gravitonic towed ship, tower at warp 1", 4, 1, 15, {5, 10, 0}, 44, {0, 10, 0}},
      {"5 tower at warp 0 stops", 5, 0, 15, {9, 30, 40}, 15, {0, 0, 0}},
      {"6 changes nothing", 6, 0, 15, {9, 30, 40}, 15, {9, 30, 40}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    EXPECT_EQ(Apply(c, scene), c.expected);
    EXPECT_EQ(scene.Get(1, ShipField::Warp), c.tower_warp);  // the tower never changes
    EXPECT_EQ(scene.Get(1, ShipField::Mission), kTowMission);
  }
}

TEST(ApplyTowPair, StrengthContestLowersTheWarpStepByStep) {
  struct Case {
    const char* name;
    int16_t towed_warp, dx, dy;
    int16_t expected_warp;
  };
  // Tower: warp 6, 2 engines of type 9, no waypoint: 158,436. The towed ship
  // has the same engines; at warps 9 to 5 it pulls 237,704, 211,298, 184,891,
  // 158,472 and 132,055.
  const Case cases[] = {
      {"worked example", 9, 30, 40, 5},
      {"equal strengths keep the warp", 6, 0, 0, 6},
      {"already slower", 4, 30, 40, 4},
      {"warp 0 stays", 0, 30, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    PairCase pair{c.name, 5, 6, 15, {c.towed_warp, c.dx, c.dy}, 15, {}};
    scene.Set(1, ShipField::EngineType, 9);
    scene.Set(2, ShipField::EngineType, 9);
    EXPECT_EQ(Apply(pair, scene), (Movement{c.expected_warp, c.dx, c.dy}));
  }
}

TEST(ApplyTowPair, StrengthContestEndsForATowerOutsideTheModel) {
  TowScene scene;
  scene.SetHull(15, 2);
  scene.SetHull(16, -5);  // a negative engine count pulls below nothing
  PairCase pair{"", 5, 100, 16, {32767, 0, 0}, 15, {}};
  scene.Set(1, ShipField::EngineType, 9);
  scene.Set(2, ShipField::EngineType, 9);
  EXPECT_EQ(Apply(pair, scene).warp, 0);
}

TEST(ApplyTowPair, NewWarpIsHeldInTheFieldsRange) {
  TowScene scene;
  PairCase pair{"", 2, -32768, 44, {-32768, 0, 0}, 15, {}};
  EXPECT_EQ(Apply(pair, scene).warp, -32768);  // L - 1 = -65537 does not fit
}

}  // namespace

namespace {

// The strength contest lowers the warp exactly as a loop of single steps
// does, for warps and engines in and out of the usual ranges: negative engine
// counts (an engine term that falls as the warp rises) on either hull, and
// waypoints far enough away that the movement term grows with the warp's
// square over the whole range.
TEST(ApplyTowPair, StrengthContestMatchesSingleSteps) {
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  int falling_engine_terms = 0;  // rounds whose towed ship has one, and is slowed
  int stopped_above_zero = 0;    // of those, slowed to a warp above 0
  for (int round = 0; round < 3000; ++round) {
    const bool wide = round % 3 == 0;
    const bool far = round % 2 == 0;
    TowScene scene;
    scene.SetHull(15, static_cast<int16_t>(next(7) - (wide ? 3 : 0)));
    scene.SetHull(44, static_cast<int16_t>(next(7) - (wide ? 3 : 0)));
    scene.Order(1, 2);
    for (int16_t ship : {1, 2}) {
      const int reach = far ? 60000 : 3000;
      scene.Set(ship, ShipField::Hull, next(2) == 0 ? 15 : 44);
      scene.Set(ship, ShipField::Warp, static_cast<int16_t>(wide ? next(4000) - 200 : next(182)));
      scene.Set(ship, ShipField::EngineType, static_cast<int16_t>(next(20) - (wide ? 10 : 0)));
      scene.Set(ship, ShipField::WaypointDX, static_cast<int16_t>(next(reach) - reach / 2));
      scene.Set(ship, ShipField::WaypointDY, static_cast<int16_t>(next(reach) - reach / 2));
    }
    if (round % 3 == 1) {
      // Both pulling below nothing, the towed ship weakest somewhere between
      // warp 0 and its own: it often stops on the rising side of that least
      // value.
      scene.SetHull(15, static_cast<int16_t>(-1 - next(2)));
      scene.SetHull(16, -1);
      scene.Set(1, ShipField::Hull, 16);
      scene.Set(2, ShipField::Hull, 15);
      scene.Set(1, ShipField::Warp, static_cast<int16_t>(1 + next(60)));
      scene.Set(2, ShipField::Warp, static_cast<int16_t>(100 + next(next(2) == 0 ? 200 : 3000)));
      for (int16_t ship : {1, 2}) {
        scene.Set(ship, ShipField::EngineType, static_cast<int16_t>(1 + next(ship)));
        scene.Set(ship, ShipField::WaypointDX, static_cast<int16_t>(20000 + next(10000)));
        scene.Set(ship, ShipField::WaypointDY, 0);
      }
    }
    scene.settings.break_free_mode = 5;
    // The plain rule, one step at a time.
    const int16_t start = scene.Get(2, ShipField::Warp);
    int16_t expected = start;
    if (scene.Get(1, ShipField::Warp) != 0) {
      const StrengthValue limit = BreakFreeStrength(*scene.game, 1);
      TowScene copy;
      *copy.game = *scene.game;
      while (copy.Get(2, ShipField::Warp) > 0 && BreakFreeStrength(*copy.game, 2) > limit) {
        copy.Set(2, ShipField::Warp, static_cast<int16_t>(copy.Get(2, ShipField::Warp) - 1));
      }
      expected = copy.Get(2, ShipField::Warp);
    } else {
      expected = 0;
    }
    const bool falling = BreakFreeStrengthTerms(*scene.game, 2).per_warp < 0;
    Resolution& r = scene.Gather();
    ApplyTowPair(r, 1, 2);
    ASSERT_EQ(scene.Get(2, ShipField::Warp), expected) << "round " << round;
    if (falling && expected != start) {
      ++falling_engine_terms;
      if (expected > 0) ++stopped_above_zero;
    }
  }
  EXPECT_GE(falling_engine_terms, 100);
  EXPECT_GE(stopped_above_zero, 30);
}

}  // namespace
