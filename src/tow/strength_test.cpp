/*
 * Checks the strength formulas against worked numbers, then at the limits of the 16-bit fields,
 * and last the integer roots they rest on. Each strength test builds a scene, writes the fields of
 * ship 1 and reads its strengths back through the public functions. The root test needs no scene:
 * it checks results against the inequalities that define a root.
 */
#include "tow/strength.h"

#include <gtest/gtest.h>

#include "tests/support/test_scene.h"
#include "tow/integer_root.h"

namespace {

struct StrengthCase {
  const char* name;
  int16_t warp, engine_type, hull, engines, max_engines, dx, dy;
  int64_t tow, break_free;
};

TEST(Strength, WorkedExamplesAndEdges) {
  // The rows take hulls 44 to 46 as gravitonic and 15 as plain. In the second row towing gives 163
  // * 13 * 81 * 6 + 72 = 1029906, and breaking free, with 6 engines, 475380.
  const StrengthCase cases[] = {
      {"plain hull", 8, 7, 15, 2, 2, 30, 40, 127842, 127842},
      {"gravitonic hull, capped movement", 6, 9, 44, 3, 10, -100, 0, 1029906, 475380},
      {"rounding: (2, 2) gives 3", 0 + 2, 0, 15, 0, 0, 2, 2, 3, 3},
      {"rounding: (1, 2) gives 2", 2, 0, 15, 0, 0, 1, 2, 2, 2},
      {"rounding: (3, 3) gives 4", 3, 0, 15, 0, 0, 3, 3, 4, 4},
      {"warp 0 gives 0", 0, 9, 15, 5, 5, 300, 400, 0, 0},
      {"no waypoint: engine term alone", 5, 2, 15, 1, 1, 0, 0, int64_t{163} * 5 * 4,
       int64_t{163} * 5 * 4},
      {"waypoint exactly at reach", 5, 0, 15, 0, 0, 15, 20, 25, 25},
      {"waypoint beyond reach", 9, 0, 15, 0, 0, 500, 0, 81, 81},
      {"waypoint beyond reach, gravitonic", 9, 0, 45, 0, 0, 500, 0, 162, 162},
      {"negative offsets", 8, 7, 15, 2, 2, -30, 40, 127842, 127842},
      {"negative offsets the other way", 8, 7, 15, 2, 2, 30, -40, 127842, 127842},
      {"gravitonic with 0 engines", 2, 3, 46, 0, 4, 0, 3, 163 * 2 * 4 * 9 + 6, 6},
      {"engine type 0", 7, 0, 15, 6, 6, 10, 0, 10, 10},
      {"negative engine type squares", 1, -3, 15, 1, 1, 0, 0, int64_t{163} * 9, int64_t{163} * 9},
      {"hull outside the table: no engines", 9, 9, 106, 0, 6, 0, 1, 1, 1},
  };
  for (const StrengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TowScene scene;
    // A hull number above kHullCount has no entry to fill; its row expects the movement term
    // alone, not doubled and with no share of MaxEngines.
    if (c.hull <= kHullCount) scene.SetHull(c.hull, c.engines);
    scene.game->MaxEngines = c.max_engines;
    scene.Place(1);
    scene.Set(1, ShipField::Warp, c.warp);
    scene.Set(1, ShipField::EngineType, c.engine_type);
    scene.Set(1, ShipField::Hull, c.hull);
    scene.Set(1, ShipField::WaypointDX, c.dx);
    scene.Set(1, ShipField::WaypointDY, c.dy);
    // The comparison is made in StrengthValue; only the failure message narrows to int64_t.
    EXPECT_TRUE(TowStrength(*scene.game, 1) == c.tow)
        << static_cast<int64_t>(TowStrength(*scene.game, 1));
    EXPECT_TRUE(BreakFreeStrength(*scene.game, 1) == c.break_free)
        << static_cast<int64_t>(BreakFreeStrength(*scene.game, 1));
  }
}

// The engine term comes to about -2^68, beyond 64 bits, and is negative because warp enters it
// once while the engine type is squared.
TEST(Strength, ExactForTheLargestFieldValues) {
  TowScene scene;
  scene.SetHull(44, 32767);
  scene.game->MaxEngines = 32767;
  scene.Place(1);
  scene.Set(1, ShipField::Warp, -32768);
  scene.Set(1, ShipField::EngineType, -32768);
  scene.Set(1, ShipField::Hull, 44);
  scene.Set(1, ShipField::WaypointDX, -32768);
  scene.Set(1, ShipField::WaypointDY, -32768);
  // 163 * -2^15 * (2 * 32767) * 2^30, plus the doubled movement term.
  StrengthValue engine = StrengthValue{163} * -32768 * 65534 * (StrengthValue{1} << 30);
  // The offset's length, 46341, is far below the reach of 2^30, so it is doubled without being
  // capped.
  EXPECT_TRUE(TowStrength(*scene.game, 1) == engine + StrengthValue{2} * 46341);
}

TEST(IntegerRoots, MatchTheirDefinitions) {
  for (uint64_t n = 0; n < 20000; ++n) {
    uint64_t k = IntegerSqrt(n);
    ASSERT_TRUE(k * k <= n && (k + 1) * (k + 1) > n) << n;
    uint64_t d = RoundedSqrt(n);
    // In whole numbers this says that the root of n lies within a half of d: for n = 8, d = 3 and
    // 6 < 8 <= 12. Zero stands apart because 0 < 0 fails.
    ASSERT_TRUE(n == 0 ? d == 0 : (d * d - d < n && n <= d * d + d)) << n;
  }
  // This is 2 * 32768^2, the largest sum of squares that two offsets can give; its root is about
  // 46340.95.
  EXPECT_EQ(RoundedSqrt(2147483648ULL), 46341U);
  // A square too large for 64 bits: one less than it must bring the root down by exactly one.
  WideUnsigned big = static_cast<WideUnsigned>(1) << 90;
  EXPECT_EQ(IntegerSqrt(big), uint64_t{1} << 45);
  EXPECT_EQ(IntegerSqrt(big - 1), (uint64_t{1} << 45) - 1);
}

}  // namespace
