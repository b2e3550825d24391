#include "tow/positions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every ship is linked to the next higher-numbered ship at its position, or
// to none: here 999 ships at 400 positions, coordinates of either sign, so
// that many positions share the places they are looked up at.
TEST(LinkShipsByPosition, LinksEachShipToTheNextAtItsPosition) {
  auto ships = std::make_unique<ShipTable>();
  ships->count = kLargeShipCount;
  for (int16_t n = 1; n <= ships->count; ++n) {
    const int16_t spot = static_cast<int16_t>((n * 7) % 400);
    SetField((*ships)[n], ShipField::PosX, static_cast<int16_t>(spot * 81 - 16000));
    SetField((*ships)[n], ShipField::PosY, static_cast<int16_t>(spot % 3 == 0 ? -spot : spot));
  }
  SetField((*ships)[999], ShipField::PosX, -32768);  // a position of its own
  SetField((*ships)[999], ShipField::PosY, 32767);
  auto links = std::make_unique<ShipsByPosition>();
  LinkShipsByPosition(*ships, *links);
  auto at = [&ships](int16_t n) {
    return std::pair(GetField((*ships)[n], ShipField::PosX),
                     GetField((*ships)[n], ShipField::PosY));
  };
  for (int16_t n = 1; n <= ships->count; ++n) {
    int16_t next = 0;
    for (int16_t m = static_cast<int16_t>(n + 1); m <= ships->count && next == 0; ++m) {
      if (at(m) == at(n)) next = m;
    }
    EXPECT_EQ(links->next[static_cast<size_t>(n)], next) << "ship " << n;
  }
  EXPECT_EQ(links->next[0], 0);
}

// Ships above the game's count are never linked, whatever their records hold.
TEST(LinkShipsByPosition, TakesOnlyTheShipsOfTheGame) {
  auto ships = std::make_unique<ShipTable>();
  ships->count = kStandardShipCount;
  for (int16_t n = 1; n <= kLargeShipCount; ++n) {
    SetField((*ships)[n], ShipField::PosX, 100);
    SetField((*ships)[n], ShipField::PosY, 200);
  }
  auto links = std::make_unique<ShipsByPosition>();
  LinkShipsByPosition(*ships, *links);
  for (int16_t n = 1; n < kStandardShipCount; ++n) {
    EXPECT_EQ(links->next[static_cast<size_t>(n)], n + 1);
  }
  EXPECT_EQ(links->next[kStandardShipCount], 0);
  EXPECT_EQ(links->next[kStandardShipCount + 1], 0);
}

}  // namespace
