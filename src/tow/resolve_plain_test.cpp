// The resolution makes exactly the decisions of the plain algorithm, in the
// same order, with the same records and failures, on generated games of
// every shape: mixed orders, chains both ways, rings, contests, rings opened
// from outside, many positions, every break-free mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

#include "tests/support/plain_resolution.h"
#include "tests/support/test_scene.h"
#include "tow/resolve.h"

namespace {

class Random {
 public:
  explicit Random(uint32_t seed) : seed_(seed) {}
  int Below(int range) {
    seed_ = seed_ * 1103515245U + 12345U;
    return static_cast<int>((seed_ >> 8) % static_cast<uint32_t>(range));
  }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  uint32_t seed_;
};

struct Game {
  std::unique_ptr<GameTables> tables = std::make_unique<GameTables>();
  TowSettings settings;

  void Put(int16_t ship, ShipField field, int16_t value) {
    SetField(tables->ships[ship], field, value);
  }
  void Tow(int16_t tower, int16_t target) {
    Put(tower, ShipField::Mission, kTowMission);
    Put(tower, ShipField::TowTarget, target);
  }
};

// Hulls: 1 with one engine, 2 with two, 3 with none, 4 with a negative count,
// 44 gravitonic with two.
void SetHulls(Game& game, Random& random) {
  HullTable& hulls = game.tables->hulls;
  hulls.hulls[0] = {1, false};
  hulls.hulls[1] = {static_cast<int16_t>(random.Between(1, 3)), false};
  hulls.hulls[2] = {0, false};
  hulls.hulls[3] = {static_cast<int16_t>(-random.Between(1, 4)), false};
  hulls.hulls[43] = {2, true};
  game.tables->MaxEngines = 3;
}

// A ship at position `place` with fuel and movement; `narrow` gives few
// distinct strengths, so that ties are common.
void PlaceShip(Game& game, Random& random, int16_t ship, int place, bool narrow) {
  static const int16_t kHulls[] = {1, 2, 2, 2, 3, 4, 44, 200};
  // Places share their x or their y with others.
  game.Put(ship, ShipField::PosX, static_cast<int16_t>(100 + place % 2));
  game.Put(ship, ShipField::PosY, static_cast<int16_t>(100 + place / 2));
  game.Put(ship, ShipField::Owner, static_cast<int16_t>(random.Between(1, 4)));
  game.Put(ship, ShipField::Warp,
           static_cast<int16_t>(
               narrow ? random.Between(0, 3)
                      : (random.OneIn(8) ? random.Between(-5, 400) : random.Between(0, 9))));
  game.Put(ship, ShipField::EngineType, static_cast<int16_t>(narrow ? 1 : random.Between(0, 9)));
  game.Put(ship, ShipField::Hull, kHulls[random.Below(narrow ? 4 : 8)]);
  game.Put(ship, ShipField::WaypointDX, static_cast<int16_t>(random.Between(-300, 300)));
  game.Put(ship, ShipField::WaypointDY, static_cast<int16_t>(random.Between(-300, 300)));
  game.Put(ship, ShipField::Neutronium, static_cast<int16_t>(random.OneIn(15) ? 0 : 50));
  if (random.OneIn(12)) game.Put(ship, ShipField::Mission, random.OneIn(2) ? 10 : 9);
}

// Distinct ship numbers of a game of `ships`, ascending or not.
std::vector<int16_t> ShipNumbers(Random& random, int count, int ships) {
  std::vector<int16_t> all(static_cast<size_t>(ships));
  std::iota(all.begin(), all.end(), int16_t{1});
  for (int i = 0; i < count; ++i) {
    std::swap(all[static_cast<size_t>(i)], all[static_cast<size_t>(random.Between(i, ships - 1))]);
  }
  all.resize(static_cast<size_t>(count));
  return all;
}

// One of the shapes, placed on `ships` at `place`.
void AddShape(Game& game, Random& random, const std::vector<int16_t>& ships, int place) {
  const bool narrow = random.OneIn(2);
  for (int16_t ship : ships) PlaceShip(game, random, ship, place, narrow);
  const auto n = static_cast<int>(ships.size());
  auto at = [&ships](int i) { return ships[static_cast<size_t>(i)]; };
  switch (random.Below(6)) {
    case 0:  // orders at random, mostly to ships here
      for (int i = 0; i < n; ++i) {
        if (random.OneIn(4)) continue;
        const int pick = random.Below(20);
        game.Tow(at(i), pick == 0 ? at(i)
                        : pick == 1
                            ? static_cast<int16_t>(random.Between(-2, game.tables->ships.count + 2))
                            : at(random.Below(n)));
      }
      break;
    case 1:  // a chain, each ship towing the next
      for (int i = 0; i + 1 < n; ++i) game.Tow(at(i), at(i + 1));
      break;
    case 2:  // rings of random sizes
      for (int i = 0; i < n;) {
        const int size = std::min(n - i, random.Between(2, 6));
        if (size < 2) break;
        for (int k = 0; k < size; ++k) game.Tow(at(i + k), at(i + (k + 1) % size));
        i += size;
      }
      break;
    case 3:  // contests: a few towed ships, every other ship towing one of them
      for (int i = 0; i < n; ++i) {
        if (i % 5 != 0) game.Tow(at(i), at(random.Below(n) / 5 * 5));
      }
      break;
    case 4:  // rings, each with towers from outside
      for (int i = 0; i + 4 <= n; i += 4) {
        game.Tow(at(i), at(i + 1));
        game.Tow(at(i + 1), at(i + 2));
        game.Tow(at(i + 2), at(i));
        game.Tow(at(i + 3), at(i + random.Below(3)));
      }
      break;
    default:  // a forest: every ship tows one met before it
      for (int i = 1; i < n; ++i) {
        if (!random.OneIn(6)) game.Tow(at(i), at(random.Below(i)));
      }
      break;
  }
}

Game RandomGame(Random& random) {
  Game game;
  SetHulls(game, random);
  game.settings.one_engine_tow = !random.OneIn(4);
  game.settings.tow_cloaked_ships = random.OneIn(4);
  game.settings.break_free_mode = static_cast<int16_t>(random.Below(7));
  // Some games have 999 ships.
  if (random.OneIn(5)) game.tables->ships.count = kLargeShipCount;
  const int shapes = random.Between(1, 4);
  const int size = random.OneIn(10) ? random.Between(40, 120) : random.Between(2, 24);
  std::vector<int16_t> ships = ShipNumbers(random, shapes * size, game.tables->ships.count);
  if (random.OneIn(3)) std::sort(ships.begin(), ships.end());
  for (int s = 0; s < shapes; ++s) {
    // Two shapes may share a place.
    const int place = random.Below(shapes + 1);
    const auto from = static_cast<std::ptrdiff_t>(s) * size;
    std::vector<int16_t> part(ships.begin() + from, ships.begin() + from + size);
    AddShape(game, random, part, place);
  }
  return game;
}

struct Outcome {
  std::vector<std::string> lines;
  TowFailure failure = kNoTowFailure;
};

Outcome ResolveWithTheProgram(Game& game) {
  RecordingSink sink;
  auto resolution = std::make_unique<Resolution>(*game.tables, game.settings, sink);
  Outcome outcome;
  outcome.failure = static_cast<TowFailure>(ResolveAllPositions(*resolution).code);
  for (const Decision& d : sink.decisions) outcome.lines.push_back(d.text);
  return outcome;
}

// Counts the lines of each kind that the cases made, so that a generator
// that stops making some shape shows.
struct KindCounts {
  std::map<std::string, int> seen;
  void Count(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      for (const char* kind : {"trying to tow", "Breaking tow chain", "Found a tow pair",
                               "losing a multiple tow", "Resulting tow pair", "Strongest ship",
                               "Found a pair from a tow ring", "Remaining ship"}) {
        if (line.find(kind) != std::string::npos) ++seen[kind];
      }
    }
  }
};

void ExpectSameAsPlain(Game& game, const std::string& name, KindCounts* counts = nullptr) {
  SCOPED_TRACE(name);
  auto plain = std::make_unique<GameTables>(*game.tables);
  const PlainOutcome expected = ResolvePlainly(*plain, game.settings);
  const Outcome got = ResolveWithTheProgram(game);
  EXPECT_EQ(got.failure, expected.failure);
  ASSERT_EQ(got.lines, expected.lines);
  // The fields a decision may change by name, so that a difference says
  // which; then the whole record, for every byte besides.
  for (int16_t ship = 1; ship <= kMaxShipCount; ++ship) {
    for (ShipField field : kChangeableFields) {
      ASSERT_EQ(GetField(game.tables->ships[ship], field), GetField(plain->ships[ship], field))
          << ShipFieldName(field) << " of ship " << ship;
    }
    ASSERT_EQ(game.tables->ships[ship].bytes, plain->ships[ship].bytes) << "ship " << ship;
  }
  if (counts != nullptr) counts->Count(expected.lines);
}

TEST(ResolveAllPositions, DecidesAsThePlainAlgorithmOnGeneratedGames) {
  KindCounts counts;
  for (uint32_t round = 0; round < 4000; ++round) {
    Random random(round * 7919U + 17U);
    Game game = RandomGame(random);
    ExpectSameAsPlain(game, "round " + std::to_string(round), &counts);
    if (HasFatalFailure()) return;
  }
  for (const auto& [kind, count] : counts.seen) {
    EXPECT_GE(count, 1000) << "too few lines of kind: " << kind;
  }
  EXPECT_EQ(counts.seen.size(), 8U);
}

// The big shapes, each at one position of all the ships of a game of 500 or
// of 999.
TEST(ResolveAllPositions, DecidesAsThePlainAlgorithmOnTheWorstPositions) {
  struct Shape {
    const char* name;
    int16_t mode;
    void (*orders)(Game&, int16_t count);
  };
  const Shape shapes[] = {
      {"chain, each ship towing the one below it", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 2; n <= count; ++n) g.Tow(n, static_cast<int16_t>(n - 1));
       }},
      {"chain, each ship towing the one above it", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 1; n < count; ++n) g.Tow(n, static_cast<int16_t>(n + 1));
       }},
      {"one ring", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 1; n <= count; ++n) g.Tow(n, static_cast<int16_t>(n % count + 1));
       }},
      {"rings of two", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 1; n < count; n += 2) {
           g.Tow(n, static_cast<int16_t>(n + 1));
           g.Tow(static_cast<int16_t>(n + 1), n);
         }
       }},
      {"rings of two, interleaved", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 1; n <= count / 2; ++n) {
           g.Tow(n, static_cast<int16_t>(n + count / 2));
           g.Tow(static_cast<int16_t>(n + count / 2), n);
         }
       }},
      {"one contest", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 2; n <= count; ++n) g.Tow(n, 1);
       }},
      {"contests of two", 0,
       [](Game& g, int16_t count) {
         for (int16_t n = 1; n + 2 <= count; n += 3) {
           g.Tow(static_cast<int16_t>(n + 1), n);
           g.Tow(static_cast<int16_t>(n + 2), n);
         }
       }},
      {"mode 5, a chain below", 5,
       [](Game& g, int16_t count) {
         for (int16_t n = 2; n <= count; ++n) g.Tow(n, static_cast<int16_t>(n - 1));
       }},
  };
  for (const Shape& shape : shapes) {
    for (int16_t count : {int16_t{kStandardShipCount}, int16_t{kLargeShipCount}}) {
      for (uint32_t variant = 0; variant < 3; ++variant) {
        Random random(variant + 1);
        Game game;
        game.tables->ships.count = count;
        SetHulls(game, random);
        game.settings.break_free_mode = shape.mode;
        for (int16_t n = 1; n <= count; ++n) {
          PlaceShip(game, random, n, 0, variant == 0);
          game.Put(n, ShipField::Mission, 0);
          game.Put(n, ShipField::Neutronium, 50);
        }
        shape.orders(game, count);
        ExpectSameAsPlain(game, std::string(shape.name) + " of " + std::to_string(count) +
                                    " ships, variant " + std::to_string(variant));
      }
    }
  }
}

// Every ship at a position of its own, or in groups at many positions.
TEST(ResolveAllPositions, DecidesAsThePlainAlgorithmOnManyPositions) {
  for (int16_t count : {int16_t{kStandardShipCount}, int16_t{kLargeShipCount}}) {
    for (int spread : {1, 2, 7}) {
      Random random(static_cast<uint32_t>(spread));
      Game game;
      game.tables->ships.count = count;
      SetHulls(game, random);
      for (int16_t n = 1; n <= count; ++n) {
        PlaceShip(game, random, n, (n - 1) / spread, false);
        game.Put(n, ShipField::Mission, 0);
        game.Put(n, ShipField::Neutronium, 50);
        if (n % spread != 0 || spread == 1) {
          game.Tow(n, static_cast<int16_t>(spread == 1 ? n % count + 1 : n + 1));
        }
      }
      ExpectSameAsPlain(game, std::to_string(count) + " ships, spread " + std::to_string(spread));
    }
  }
}

}  // namespace
