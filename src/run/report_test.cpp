/*
 * Pins the text of a report to the byte: a decision's line, the run's first and last records and
 * the time of its start, and also which players a decision concerns. The tests fill in values by
 * hand and call the functions directly, without a game or a file. Some compare the whole text, so
 * that the order of the members and the final newline count too; others look only for the part
 * they are about. The expected text is mostly written out as literals, so a renamed or moved
 * member fails here.
 */
#include "run/report.h"

#include <gtest/gtest.h>

#include "tests/support/report_lines.h"

namespace {

TEST(ReportLine, WritesEveryFieldOfADecision) {
  Decision rejected;
  rejected.kind = DecisionKind::kRejected;
  rejected.reason = RejectReason::kNonPresent;
  rejected.x = -5;
  rejected.y = 2345;
  rejected.text = "Ship 11 trying to tow non-present ship 40.";
  // Ship 600 has no record (`false`), so its owner is written as null and the 0 beside it is not
  // shown. Both changes are to ship 11, which is also the first ship, so `players` names its owner
  // 3 just once.
  rejected.ships = {{11, true, 3}, {600, false, 0}};
  rejected.changes = {{11, ShipField::Mission, 7, 0}, {11, ShipField::TowTarget, 600, 0}};
  // No strengths were given, so the line has no "strengths" member at all, not an empty one.
  EXPECT_EQ(ReportLine(rejected),
            "{\"record\":\"decision\","
            "\"line\":\"Ship 11 trying to tow non-present ship 40.\",\"kind\":\"rejected\","
            "\"reason\":\"non-present\",\"x\":-5,\"y\":2345,"
            "\"ships\":[{\"ship\":11,\"owner\":3},{\"ship\":600,\"owner\":null}],"
            "\"changes\":[{\"ship\":11,\"field\":\"Mission\",\"before\":7,\"after\":0},"
            "{\"ship\":11,\"field\":\"TowTarget\",\"before\":600,\"after\":0}],"
            "\"players\":[3]}\n");

  Decision lost;
  lost.kind = DecisionKind::kContestLost;
  lost.text = "Ship 21 losing a multiple tow.";
  // Beyond 64 bits, as bytes outside the data model can make it.
  const StrengthValue huge = StrengthValue{1} << 70;
  // The flag before the last value says that the ship has a strength. Here it is minus 2 to the
  // 70th, which must come out in full, both beside the ship and in the list of strengths.
  lost.ships = {{21, true, -1, true, -huge}};
  lost.strengths = {{21, -huge}, {22, 0}};
  // No reason was set, so "reason" is left out, while "changes" is written even when it is empty.
  // The first ship's owner, -1, is listed as a player although nothing changed.
  EXPECT_EQ(ReportLine(lost),
            "{\"record\":\"decision\","
            "\"line\":\"Ship 21 losing a multiple tow.\",\"kind\":\"contest-lost\","
            "\"x\":0,\"y\":0,"
            "\"ships\":[{\"ship\":21,\"owner\":-1,\"strength\":-1180591620717411303424}],"
            "\"strengths\":[{\"ship\":21,\"strength\":-1180591620717411303424},"
            "{\"ship\":22,\"strength\":0}],\"changes\":[],\"players\":[-1]}\n");
}

// Every number of a record's field is written as it is, at each count of
// digits and at both ends of its range, and a strength at the ends of an
// int and beyond.
TEST(ReportLine, NumbersAtEveryLengthAndBothEnds) {
  Decision d;
  d.kind = DecisionKind::kRingPair;
  d.text = "Ring.";
  d.x = -32768;
  d.y = 32767;
  // The four strengths are the largest and the smallest int, then the first value beyond each:
  // 2147483647 and -2147483648, 2147483648 and -2147483649.
  d.ships = {{1, true, 100, true, StrengthValue{2147483647}},
             {2, true, 7, true, StrengthValue{-2147483647} - 1},
             {3, true, 64, true, StrengthValue{2147483648}},
             {4, true, -1, true, StrengthValue{-2147483649}}};
  const int16_t values[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, -1, -10, -32768, 32767};
  // Each value stands both before and after, so that it is written in two places of the line: once
  // followed by a comma and once by a closing brace.
  for (int16_t value : values) d.changes.push_back({1, ShipField::Warp, value, value});
  // Brings ship 2 among the changed ships, so that its owner 7 joins 100, the owner of ship 1.
  // Ships 3 and 4 are named but unchanged, so 64 and -1 are not among the players.
  d.changes.push_back({2, ShipField::TowTarget, 5, 0});
  std::string changes;
  for (const char* value : {"0", "9", "10", "99", "100", "999", "1000", "9999", "10000", "-1",
                            "-10", "-32768", "32767"}) {
    // Every entry ends with a comma, since the change of ship 2 follows the last of them.
    changes += std::string("{\"ship\":1,\"field\":\"Warp\",\"before\":") + value +
               ",\"after\":" + value + "},";
  }
  EXPECT_EQ(ReportLine(d),
            "{\"record\":\"decision\",\"line\":\"Ring.\",\"kind\":\"ring-pair\","
            "\"x\":-32768,\"y\":32767,"
            "\"ships\":[{\"ship\":1,\"owner\":100,\"strength\":2147483647},"
            "{\"ship\":2,\"owner\":7,\"strength\":-2147483648},"
            "{\"ship\":3,\"owner\":64,\"strength\":2147483648},"
            "{\"ship\":4,\"owner\":-1,\"strength\":-2147483649}],"
            "\"changes\":[" +
                changes +
                "{\"ship\":2,\"field\":\"TowTarget\",\"before\":5,\"after\":0}],"
                "\"players\":[7,100]}\n");
}

// A ring of many ships makes a line longer than most: it is whole as well,
// after the lines before it.
TEST(ReportLine, ALongLineIsWholeAfterTheOthers) {
  Decision d;
  d.kind = DecisionKind::kRingStrongest;
  d.text = "Ring of 60 opened at 60.";
  std::string ships;
  std::string strengths;
  for (int16_t ship = 1; ship <= 60; ++ship) {
    // Owners run from 0 to 11 and strengths from 1001 to 1060, so that each ship has its own
    // strength and a lost or doubled stretch of the line would show.
    d.ships.push_back({ship, true, static_cast<int16_t>(ship % 12), true, 1000 + ship});
    d.strengths.push_back({ship, 1000 + ship});
    const std::string number = std::to_string(ship);
    const std::string strength = std::to_string(1000 + ship);
    // The comma goes before every entry but the first, which leaves none at the end of either
    // list.
    const char* comma = ship > 1 ? "," : "";
    ships.append(comma).append("{\"ship\":").append(number).append(",\"owner\":");
    ships.append(std::to_string(ship % 12)).append(",\"strength\":").append(strength).append("}");
    strengths.append(comma).append("{\"ship\":").append(number).append(",\"strength\":");
    strengths.append(strength).append("}");
  }
  // Ship 60 has owner 60 % 12 = 0 and the first ship has owner 1, hence the players 0 and 1.
  d.changes = {{60, ShipField::Mission, 7, 0}};
  // Text that is already there must stay: AppendReportLine adds to the end of the string it is
  // given.
  std::string out = "before\n";
  AppendReportLine(out, d);
  EXPECT_EQ(out,
            "before\n{\"record\":\"decision\",\"line\":\"Ring of 60 opened at 60.\","
            "\"kind\":\"ring-strongest\",\"x\":0,\"y\":0,\"ships\":[" +
                ships + "],\"strengths\":[" + strengths +
                "],\"changes\":[{\"ship\":60,\"field\":\"Mission\",\"before\":7,"
                "\"after\":0}],\"players\":[0,1]}\n");
}

// Every ship of a contest or a ring carries its strength, null where it has
// none; the ships of other decisions carry none at all.
TEST(ReportLine, ShipsOfContestsAndRingsCarryTheirStrengths) {
  struct Case {
    DecisionKind kind;
    std::vector<NamedShip> ships;
    const char* expected;
  };
  // Ship 9 of the contest has no strength and gets null, while a strength of 0 is written as 0.
  // Ship 1 of the plain pair is given 99 on purpose: the kind decides whether strengths are shown,
  // so the 99 must not appear.
  const Case cases[] = {
      {DecisionKind::kContestPair,
       {{7, true, 5, true, 712962}, {9, true, 7}},
       R"("ships":[{"ship":7,"owner":5,"strength":712962},{"ship":9,"owner":7,"strength":null}])"},
      {DecisionKind::kRingPair,
       {{11, true, 2, true, 500736}, {12, true, 3, true, 70416}},
       R"("ships":[{"ship":11,"owner":2,"strength":500736},{"ship":12,"owner":3,"strength":70416}])"},
      {DecisionKind::kRingStrongest,
       {{23, true, 2, true, 0}},
       R"("ships":[{"ship":23,"owner":2,"strength":0}])"},
      {DecisionKind::kRingRemaining,
       {{10, true, 1, true, -5}},
       R"("ships":[{"ship":10,"owner":1,"strength":-5}])"},
      {DecisionKind::kContestLost,
       {{6, true, 4, true, 40750}},
       R"("ships":[{"ship":6,"owner":4,"strength":40750}])"},
      {DecisionKind::kPair,
       {{1, true, 1, true, 99}, {2, true, 2}},
       R"("ships":[{"ship":1,"owner":1},{"ship":2,"owner":2}])"},
      {DecisionKind::kChainBroken,
       {{4, true, 1}, {5, true, 1}},
       R"("ships":[{"ship":4,"owner":1},{"ship":5,"owner":1}])"},
  };
  for (const Case& c : cases) {
    Decision d;
    d.kind = c.kind;
    d.ships = c.ships;
    const std::string line = ReportLine(d);
    // The commas on both sides make sure that the whole "ships" member matches and that other
    // members stand before and after it.
    EXPECT_NE(line.find(std::string(",") + c.expected + ","), std::string::npos)
        << DecisionKindName(c.kind) << ": " << line;
  }
}

TEST(IsoTimeText, LocalTimeWithItsOffset) {
  struct Case {
    LocalDateTime time;
    const char* text;
  };
  // The last number is the offset from UTC in minutes. Its sign is written first and the hours and
  // minutes come from its size: -210 gives -03:30, and 345 gives +05:45. An offset of 0 is written
  // +00:00, and the year 987 with four digits.
  const Case cases[] = {
      {{2027, 1, 2, 5, 12, 40, 60}, "2027-01-02T05:12:40+01:00"},
      {{2026, 12, 31, 23, 59, 59, 0}, "2026-12-31T23:59:59+00:00"},
      {{2026, 7, 4, 0, 0, 0, -210}, "2026-07-04T00:00:00-03:30"},
      {{987, 3, 9, 10, 5, 3, 345}, "0987-03-09T10:05:03+05:45"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoTimeText(c.time), c.text);
}

TEST(ReportLine, EscapesWhatJsonCannotHoldAsIs) {
  Decision d;
  d.kind = DecisionKind::kRingRemaining;
  d.text = "a \"quoted\" back\\slash\ttab\x01";
  const std::string expected =
      "{\"record\":\"decision\",\"line\":\"a \\\"quoted\\\" "
      "back\\\\slash\\u0009tab\\u0001\",\"kind\":";
  // Only the beginning is compared, up to the key of the next member; that key shows that the text
  // was closed where it should be.
  EXPECT_EQ(ReportLine(d).substr(0, expected.size()), expected);
}

// A long text: runs of plain bytes (letters beyond ASCII among them) copied
// whole, each byte that needs it escaped wherever it falls.
TEST(ReportLine, EscapesWithinLongPlainRuns) {
  Decision d;
  d.kind = DecisionKind::kRingRemaining;
  // 0x1f is the last byte below the space and is escaped; 0x7f and 0x80 lie above it and are
  // copied as they are, the 0x80 too, though it is no whole UTF-8 character.
  d.text =
      "Ship 12 (\xc3\x86r\xc3\xb8 \xc3\x9cn\xc3\xafted) tows \"Big\" one\x1f at warp 9 "
      "and back\\again, far\x7f\x80";
  const std::string expected =
      "{\"record\":\"decision\",\"line\":\"Ship 12 (\xc3\x86r\xc3\xb8 \xc3\x9cn\xc3\xafted) tows "
      "\\\"Big\\\" one\\u001f at warp 9 and back\\\\again, far\x7f\x80\",\"kind\":";
  EXPECT_EQ(ReportLine(d).substr(0, expected.size()), expected);
}

// Whose order it was, and whose records changed; never a number without a
// record, and each player once.
TEST(DecisionPlayers, TheFirstShipsOwnerAndTheOwnersOfChangedShips) {
  struct Case {
    const char* what;
    std::vector<NamedShip> ships;
    std::vector<FieldChange> changes;
    std::vector<int16_t> players;
  };
  const FieldChange stop_9{9, ShipField::Warp, 5, 0};
  // The first ship's owner counts even without a change, and other ships' owners only where a
  // change names their ship: owner 7 is left out of the first case since ship 14 did not change.
  // In the long case ship 1 comes first and ships 2 to 6 all change, some twice; the owners 70,
  // -5, 3, 64, 63 and 0 come out sorted by number, each once.
  const Case cases[] = {
      {"an order rejected for a ship of another player: only the tower's owner",
       {{13, true, 4}, {14, true, 7}},
       {{13, ShipField::Mission, 7, 0}},
       {4}},
      {"a pair across players: both", {{8, true, 6}, {9, true, 2}}, {stop_9}, {2, 6}},
      {"a pair that changed nothing: the tower's owner", {{8, true, 6}, {9, true, 2}}, {}, {6}},
      {"one player's pair: once", {{8, true, 2}, {9, true, 2}}, {stop_9}, {2}},
      {"a ship that is no record", {{0, false, 0}}, {}, {}},
      {"non-present target 0",
       {{229, true, 11}, {0, false, 0}},
       {{229, ShipField::Mission, 7, 0}},
       {11}},
      {"owners no game has, among players: in order, each once",
       {{1, true, 70}, {2, true, -5}, {3, true, 3}, {4, true, 64}, {5, true, 63}, {6, true, 0}},
       {{2, ShipField::Warp, 1, 0},
        {3, ShipField::Warp, 1, 0},
        {4, ShipField::Warp, 1, 0},
        {2, ShipField::Mission, 7, 0},
        {5, ShipField::Warp, 1, 0},
        {6, ShipField::Warp, 1, 0},
        {1, ShipField::Mission, 7, 0},
        {3, ShipField::Mission, 7, 0}},
       {-5, 0, 3, 63, 64, 70}},
      {"a negative owner alone", {{7, true, -32768}}, {}, {-32768}},
  };
  for (const Case& c : cases) {
    // Only the ships and the changes are filled in, as they are what the players are worked out
    // from.
    Decision d;
    d.ships = c.ships;
    d.changes = c.changes;
    EXPECT_EQ(DecisionPlayers(d), c.players) << c.what;
  }
}

TEST(ReportRecords, TheRunAndItsEnd) {
  ReportRun run;
  // An offset of -300 minutes, which the record writes as -05:00.
  run.started = {2027, 1, 2, 5, 12, 40, -300};
  run.one_engine_tow = false;
  run.tow_cloaked_ships = true;
  run.break_free_mode = 4;
  run.ship_file = "/srv/g/game1/SHIP.HST";
  run.hull_file = "/srv/g/the \"old\" games/hullspec.dat";
  run.log_file = "/srv/g/game1/Skyhaul.log";
  run.ship_count = 999;
  // The hash begins with a zero digit, which must be kept: the text has all 16 digits.
  run.ship_file_read = {106895, 0x0123456789abcdefULL};
  // The program's version is part of the record, so the expected text has to change together with
  // SKYHAUL_VERSION.
  EXPECT_EQ(
      ReportRunRecord(run),
      "{\"record\":\"run\",\"schema\":1,\"version\":\"1.0.0\","
      "\"started\":\"2027-01-02T05:12:40-05:00\",\"settings\":{\"one_engine_tow\":false,\"tow_"
      "cloaked_ships\":true,"
      "\"break_free_mode\":4},\"dry_run\":false,\"ship_file\":\"/srv/g/game1/SHIP.HST\","
      "\"hull_file\":\"/srv/g/the \\\"old\\\" "
      "games/hullspec.dat\",\"log_file\":\"/srv/g/game1/Skyhaul.log\","
      "\"ship_count\":999,\"ship_file_read\":{\"size\":106895,\"hash\":\"0123456789abcdef\"}}\n");
  run.dry_run = true;
  // An empty path stands for no log, which the record tells as null rather than as an empty
  // string.
  run.log_file.clear();
  const std::string dry = ReportRunRecord(run);
  EXPECT_NE(dry.find(",\"dry_run\":true,"), std::string::npos);
  EXPECT_NE(dry.find(",\"log_file\":null,"), std::string::npos);

  const Fingerprint saved{53502, 0xfedcba9876543210ULL};
  // The pointer alone decides: with a fingerprint the file counts as written and its size and hash
  // follow, and with nullptr the members are still there, as false and null.
  EXPECT_EQ(ReportEndRecord(19, &saved),
            "{\"record\":\"end\",\"decisions\":19,\"ship_file_written\":true,"
            "\"ship_file_saved\":{\"size\":53502,\"hash\":\"fedcba9876543210\"}}\n");
  EXPECT_EQ(ReportEndRecord(0, nullptr),
            "{\"record\":\"end\",\"decisions\":0,\"ship_file_written\":false,"
            "\"ship_file_saved\":null}\n");
}

// A path of bytes that are no UTF-8 is shown with U+FFFD, its bytes beside it.
TEST(ReportRecords, APathThatIsNoUtf8KeepsItsBytesInHexadecimal) {
  ReportRun run;
  run.ship_file = "/g/g\xFF/ship.hst";
  run.hull_file = "/g/\xC3\xA9/hullspec.dat";  // valid: as it is
  run.log_file = "/g/\xC0\xAF/Skyhaul.log";
  const std::string record = ReportRunRecord(run);
  // One wrong byte gives one U+FFFD. The hexadecimal member holds the whole path, not just that
  // byte: 2f67 is "/g", and the ff stands in its place among the rest.
  EXPECT_NE(record.find(",\"ship_file\":\"/g/g\xEF\xBF\xBD/ship.hst\","
                        "\"ship_file_bytes\":\"2f672f67ff2f736869702e687374\","),
            std::string::npos)
      << record;
  // "log_file" must follow at once, which shows that a valid path gets no member of bytes, even
  // with a letter beyond ASCII in it.
  EXPECT_NE(record.find(",\"hull_file\":\"/g/\xC3\xA9/hullspec.dat\",\"log_file\":"),
            std::string::npos)
      << record;
  // C0 AF is not taken as one character: each of the two bytes is shown by a U+FFFD of its own,
  // and both are kept in the hexadecimal as c0af.
  EXPECT_NE(record.find(",\"log_file\":\"/g/\xEF\xBF\xBD\xEF\xBF\xBD/Skyhaul.log\","
                        "\"log_file_bytes\":\"2f672fc0af2f536b796861756c2e6c6f67\","),
            std::string::npos)
      << record;
}

}  // namespace
