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
