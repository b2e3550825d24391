#include "run/undo.h"

#include <gtest/gtest.h>

#include "files/fingerprint.h"
#include "run/report.h"
#include "tests/support/report_lines.h"

namespace {

// A decision of ship 7 that changed `changes`.
Decision ChangesOfShip7(std::vector<FieldChange> changes) {
  Decision decision;
  decision.kind = DecisionKind::kPair;
  decision.text = "Found a tow pair: 7 towing 8.";
  decision.ships = {{.number = 7, .has_record = true, .owner = 3},
                    {.number = 8, .has_record = true, .owner = 4}};
  decision.changes = std::move(changes);
  return decision;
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
  SetField(ships[7], ShipField::Warp, 0);
  SetField(ships[7], ShipField::Mission, 0);
  const Fingerprint saved = FingerprintOf(now.frame, ships);
  // The report as a run writes it.
  ReportRun run;
  run.ship_file = now.ship_path;
  run.hull_file = "/g/hullspec.dat";
  run.log_file = "/g/game1/Skyhaul.log";
  run.ship_count = 500;
  run.ship_file_read = read;
  const std::string report =
      ReportRunRecord(run) + ReportLine(ChangesOfShip7({{7, ShipField::Warp, 5, 3}})) +
      ReportLine(ChangesOfShip7({{7, ShipField::Warp, 3, 0}, {7, ShipField::Mission, 7, 0}})) +
      ReportEndRecord(2, &saved);
  const Result<std::vector<int16_t>> undone = UndoRun(report, now, ships);
  ASSERT_TRUE(undone.ok()) << undone.status.reason;
  EXPECT_EQ(GetField(ships[7], ShipField::Warp), 5);
  EXPECT_EQ(GetField(ships[7], ShipField::Mission), 7);
  EXPECT_EQ(undone.value, std::vector<int16_t>{7});
  // Taken back once, the file is no longer the one the run saved.
  const Result<std::vector<int16_t>> again = UndoRun(report, now, ships);
  EXPECT_EQ(again.status.code, 26);
  EXPECT_EQ(again.status.reason, "ship.hst is no longer the file that run saved");
  EXPECT_EQ(GetField(ships[7], ShipField::Warp), 5);
}

}  // namespace
