/*
 * Runs an undo on a report written by hand, whose fingerprints are taken from the table itself
 * before and after the run's changes.
 */
#include "run/undo.h"

#include <gtest/gtest.h>

#include "files/fingerprint.h"
#include "run/report.h"

namespace {

std::string PrintJson(const Fingerprint& print) {
  return "{\"size\":" + std::to_string(print.size) + ",\"hash\":\"" + HashText(print.hash) + "\"}";
}

// A field changed twice in one run goes back to its first value: the
// changes are undone last first.
TEST(UndoRun, UndoesTheChangesLastFirst) {
  GameFileFacts now;
  now.ship_path = "/g/game1/ship.hst";
  now.frame.head = {0x12, 0x34};
  ShipTable ships;
  for (ShipRecord& record : ships.records) record.bytes.fill(0);
  SetField(ships[7], ShipField::Warp, 5);
  SetField(ships[7], ShipField::Mission, 7);
  const Fingerprint read = FingerprintOf(now.frame, ships);
  // The table goes straight to the final values. The Warp of 3 in between stands only in the
  // report, as the `after` of one decision and the `before` of the next.
  SetField(ships[7], ShipField::Warp, 0);
  SetField(ships[7], ShipField::Mission, 0);
  const Fingerprint saved = FingerprintOf(now.frame, ships);
  // The report has to pass every check of the reader: the ship count must equal the table's, and 2
  // decisions must match the four lines less the run and end records.
  const std::string report =
      "{\"record\":\"run\",\"schema\":1,\"dry_run\":false,\"ship_file\":\"/g/game1/ship.hst\","
      "\"ship_count\":500,\"ship_file_read\":" +
      PrintJson(read) +
      "}\n"
      "{\"record\":\"decision\",\"changes\":[{\"ship\":7,\"field\":\"Warp\",\"before\":5,"
      "\"after\":3}]}\n"
      "{\"record\":\"decision\",\"changes\":[{\"ship\":7,\"field\":\"Warp\",\"before\":3,"
      "\"after\":0},{\"ship\":7,\"field\":\"Mission\",\"before\":7,\"after\":0}]}\n"
      "{\"record\":\"end\",\"decisions\":2,\"ship_file_written\":true,\"ship_file_saved\":" +
      PrintJson(saved) + "}\n";
  UndoOutcome outcome = UndoRun(report, now, ships);
  ASSERT_TRUE(outcome.done) << outcome.refusal;
  EXPECT_EQ(GetField(ships[7], ShipField::Warp), 5);
  EXPECT_EQ(GetField(ships[7], ShipField::Mission), 7);
  // Three changes name ship 7, yet it is listed once.
  EXPECT_EQ(outcome.ships, std::vector<int16_t>{7});
}

}  // namespace
