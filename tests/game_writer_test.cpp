// The comparison of two ship.hst that the tests report with: it names each
// field of each ship that differs, and any other byte by where it lies.
#include "tools/game_writer.h"

#include <gtest/gtest.h>

#include "tools/fixture_games.h"

namespace {

TEST(ShipFileDifferences, NameTheShipAndTheField) {
  const std::vector<uint8_t> expected = ShipFileBytes(OverviewGame());
  EXPECT_EQ(ShipFileDifferences(expected, expected), "");
  std::vector<uint8_t> got = expected;
  SetShipFieldOf(got, 12, ShipField::Warp, 0);
  SetShipFieldOf(got, 40, ShipField::TowTarget, 300);  // both of its bytes
  SetShipFieldOf(got, 500, ShipField::Neutronium, -1);
  got[1] ^= 1;
  got[2 + 107 * 9 + 40] ^= 1;  // ship 10's, in no field
  EXPECT_EQ(ShipFileDifferences(got, expected),
            "byte 1 of the head is 0x31, expected 0x30\n"
            "ship 10, byte 40 of its record, is 0x4d, expected 0x4c\n"
            "ship 12 Warp is 0, expected 8\n"
            "ship 40 TowTarget is 300, expected 0\n"
            "ship 500 Neutronium is -1, expected 0\n");
}

TEST(ShipFileDifferences, NameTheSizeAndWhatFollowsTheRecords) {
  std::vector<uint8_t> expected = ShipFileBytes(OverviewGame());
  expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
  std::vector<uint8_t> got = expected;
  got[got.size() - 3] = 'A';
  got.push_back('s');
  EXPECT_EQ(ShipFileDifferences(got, expected),
            "a file of 53507 bytes, expected 53506\n"
            "byte 1 after the records is 0x41, expected 0x61\n");
}

TEST(ShipFileDifferences, StopAfterTwentyLines) {
  const std::vector<uint8_t> expected = ShipFileBytes(GameFixture{});
  std::vector<uint8_t> got = expected;
  for (int ship = 1; ship <= 25; ++ship) SetShipFieldOf(got, ship, ShipField::Owner, 1);
  std::string lines;
  for (int ship = 1; ship <= 20; ++ship) {
    lines += "ship " + std::to_string(ship) + " Owner is 1, expected 0\n";
  }
  EXPECT_EQ(ShipFileDifferences(got, expected), lines + "and 5 more\n");
}

}  // namespace
