#include "files/fingerprint.h"

#include <gtest/gtest.h>

namespace {

// Hashes worked out by hand with FNV-1a of 64 bits over the whole file.
TEST(Fingerprint, HashesHeadRecordsAndTailInOrder) {
  ShipTable ships;
  ships.count = kStandardShipCount;
  for (ShipRecord& record : ships.records) record.bytes.fill(0);
  ShipFileFrame frame;
  frame.head = {'a', 'b'};
  frame.tail = {'z'};
  EXPECT_EQ(FingerprintOf(frame, ships), (Fingerprint{53503, 0x034c4e61df820d10ULL}));
  // One byte of one record moves the hash.
  ships.records[499].bytes[106] = 1;
  EXPECT_EQ(FingerprintOf(frame, ships), (Fingerprint{53503, 0x034f5861df8453e5ULL}));
  // The records above the count belong to no ship and are not hashed.
  ships.records[500].bytes[0] = 9;
  EXPECT_EQ(FingerprintOf(frame, ships).hash, 0x034f5861df8453e5ULL);
}

// Both fingerprints of one pass: the same bytes as above, the file as read
// all zeros but for the head and tail, the file saved with byte 106 of
// ship 500 at 1; the changes of ships 1 and 3 are taken back, last first.
TEST(Fingerprint, ReadAndSavedInOnePassTakeTheChangesBack) {
  ShipTable ships;
  ships.count = kStandardShipCount;
  for (ShipRecord& record : ships.records) record.bytes.fill(0);
  ShipFileFrame frame;
  frame.head = {'a', 'b'};
  frame.tail = {'z'};
  ships.records[499].bytes[106] = 1;
  // Ship 1's Warp went 0 -> 5 -> 7; ship 3's Mission 0 -> 9; then changed
  // back in the table by a later change of ship 3 to 0.
  SetField(ships[1], ShipField::Warp, 7);
  const RecordChange changes[] = {{1, ShipField::Warp, 0},
                                  {3, ShipField::Mission, 0},
                                  {1, ShipField::Warp, 5},
                                  {3, ShipField::Mission, 9}};
  const ReadAndSaved prints = FingerprintsOf(frame, ships, changes);
  EXPECT_EQ(prints.read, (Fingerprint{53503, 0x034f5861df8453e5ULL}));
  EXPECT_EQ(ReadFingerprintOf(frame, ships, changes), prints.read);
  ShipTable saved_only = ships;
  EXPECT_EQ(prints.saved, FingerprintOf(frame, saved_only));
  EXPECT_NE(prints.saved, prints.read);
  // No change: both are the file's.
  EXPECT_EQ(FingerprintsOf(frame, ships, {}).read, FingerprintOf(frame, ships));
  EXPECT_EQ(FingerprintsOf(frame, ships, {}).saved, FingerprintOf(frame, ships));
}

TEST(Fingerprint, HashTextRoundTripsAndRefusesAnythingElse) {
  EXPECT_EQ(HashText(0x00000000000000a1ULL), "00000000000000a1");
  uint64_t hash = 0;
  ASSERT_TRUE(ParseHashText("fedcba9876543210", hash));
  EXPECT_EQ(hash, 0xfedcba9876543210ULL);
  for (const char* text : {"", "fedcba987654321", "fedcba98765432100", "FEDCBA9876543210",
                           "fedcba987654321g", "-edcba9876543210"}) {
    EXPECT_FALSE(ParseHashText(text, hash)) << text;
  }
}

}  // namespace
