// Helpers of the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fixture_games.h"
#include "tools/game_writer.h"
#include "tools/test_files.h"

// A path of the tests as the program names it: on Windows with its drive
// and backslashes.
inline std::string AsTheProgramNamesIt(std::string path) {
#ifdef _WIN32
  if (path.starts_with('/')) path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

inline const std::vector<std::string> kOpeningLine = {
    "Skyhaul is a host tool for VGA Planets with thanks to the game's author."};

// The decisions of a run of the sample game, written out; with the one-engine
// switch off (/no1) ship 20 may not tow.
inline std::vector<std::string> SampleGameDecisions(bool one_engine_tow) {
  return {
      "Found a tow pair: 1 towing 2.",
      "Breaking tow chain from 4 to 5.",
      "Found a tow pair: 3 towing 4.",
      "Ship 6 losing a multiple tow.",
      "Ship 8 losing a multiple tow.",
      "Resulting tow pair: 7 towing 9.",
      "Strongest ship of a tow ring: 11.",
      "Breaking tow chain from 10 to 11.",
      "Found a pair from a tow ring: 11 towing 12.",
      "Breaking tow chain from 12 to 10.",
      "Remaining ship of tow ring: 10.",
      "Ship 13 trying to tow non-present ship 14.",
      "Ship 15 trying to tow without fuel.",
      "Ship 17 trying to tow itself.",
      "Ship 18 trying to tow foreign cloaked ship 19.",
      one_engine_tow ? "Found a tow pair: 20 towing 21."
                     : "Ship 20 trying to tow with only one engine.",
      "Strongest ship of a tow ring: 23.",
      "Breaking tow chain from 22 to 23.",
      "Found a pair from a tow ring: 23 towing 22.",
  };
}

inline GameFixture SampleGame() {
  std::ifstream in(SKYHAUL_SAMPLE_GAME);
  std::stringstream text;
  text << in.rdbuf();
  GameFixture game;
  std::string error;
  EXPECT_TRUE(ParseGameTable(text.str(), game, error)) << error;
  return game;
}

inline void WriteGameInto(const GameFixture& game, const std::string& dir) {
  std::string error;
  ASSERT_TRUE(WriteGame(game, dir, error)) << error;
}

// The ships of the sample game as a run with /no1 leaves them, the same on
// every platform the program is built for: each tow settled, each order
// refused cancelled, each towed ship stopped.
inline constexpr const char* kSampleGameAfterRunTable = R"(
# ship NUMBER OWNER   X    Y WARP  DX  DY ENGINE HULL MISSION TOW FUEL
ship   1     1     1000 1000   6    0   0    7    15     7      2  100
ship   2     2     1000 1000   0    0   0    5    15     0      0   50
ship   3     1     1100 1100   9    0   0    9    22     7      4  200
ship   4     1     1100 1100   0    0   0    7    15     0      0  100
ship   5     3     1100 1100   5    0   0    5    15     0      0   80
ship   6     4     1200 1200   5    0   0    5    15     0      0  100
ship   7     5     1200 1200   9    0   0    9    22     7      9  100
ship   8     6     1200 1200   7    0   0    7    15     0      0  100
ship   9     7     1200 1200   0    0   0    6    15     0      0  100
ship  10     1     1300 1300   4    0   0    5    15     0      0  100
ship  11     2     1300 1300   8    0   0    8    22     7     12  100
ship  12     3     1300 1300   0    0   0    6    15     0      0  100
ship  13     1     1400 1400   5    0   0    5    15     0      0  100
ship  14     2     1450 1450   5    0   0    5    15     0      0  100
ship  15     1     1500 1500   5    0   0    5    15     0     16    0
ship  16     2     1500 1500   5    0   0    5    15     0      0  100
ship  17     1     1600 1600   5    0   0    5    15     0      0  100
ship  18     1     1700 1700   5    0   0    5    15     0      0  100
ship  19     2     1700 1700   5    0   0    5    15    10      0  100
ship  20     1     1800 1800   5    0   0    5     1     0      0  100
ship  21     2     1800 1800   5    0   0    5    15     0      0  100
ship  22     1     1900 1900   0    0   0    6    44     0      0  100
ship  23     2     1900 1900   9   50   0    9    22     7     22  100
)";

inline std::vector<uint8_t> SampleShipFileAfterRun() {
  return ShipFileBytes(GameOfTable(kSampleGameAfterRunTable));
}

// Whether two ship.hst hold the same bytes; where they do not, the message
// names each field of each ship that differs.
inline ::testing::AssertionResult SameShipFile(const std::vector<uint8_t>& got,
                                               const std::vector<uint8_t>& expected) {
  const std::string differences = ShipFileDifferences(got, expected);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ship.hst is not as expected:\n" << differences;
}

// The log without its second line, which holds the time of the run.
inline std::vector<std::string> LogWithoutTime(const std::string& path) {
  std::vector<std::string> lines = SplitLogLines(ReadFileText(path));
  if (lines.size() >= 2) {
    EXPECT_EQ(lines[1].rfind("Today is ", 0), 0U) << lines[1];
    lines.erase(lines.begin() + 1);
  }
  return lines;
}

inline std::vector<std::string> Join(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// FNV-1a, 64 bits: a fingerprint of a file's bytes.
inline uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The fingerprint as a report writes it: 16 lower-case hexadecimal digits.
inline std::string Fnv1a64(const std::vector<uint8_t>& bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Fingerprint(bytes)));
  return text;
}

// The overview game as a run with the default switches leaves it: ship 11's
// order cancelled, ship 12 stopped.
inline GameFixture OverviewGameAfterRun() {
  GameFixture game = OverviewGame();
  for (FixtureShip& ship : game.ships) {
    if (ship.number == 11) ship.mission = ship.tow = 0;
    if (ship.number == 12) ship.warp = ship.dx = ship.dy = 0;
  }
  return game;
}

inline const std::vector<std::string> kOverviewDecisions = {
    "Ship 11 trying to tow non-present ship 40.", "Found a tow pair: 10 towing 12."};
