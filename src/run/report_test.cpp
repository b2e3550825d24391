#include "run/report.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportLine, WritesEveryFieldOfADecision) {
  Decision rejected;
  rejected.kind = DecisionKind::kRejected;
  rejected.reason = RejectReason::kNonPresent;
  rejected.x = -5;
  rejected.y = 2345;
  rejected.text = "Ship 11 trying to tow non-present ship 40.";
  rejected.ships = {{11, true, 3}, {600, false, 0}};
  rejected.changes = {{11, ShipField::Mission, 7, 0}, {11, ShipField::TowTarget, 600, 0}};
  EXPECT_EQ(ReportLine(rejected),
            "{\"line\":\"Ship 11 trying to tow non-present ship 40.\",\"kind\":\"rejected\","
            "\"reason\":\"non-present\",\"x\":-5,\"y\":2345,"
            "\"ships\":[{\"ship\":11,\"owner\":3},{\"ship\":600,\"owner\":null}],"
            "\"changes\":[{\"ship\":11,\"field\":\"Mission\",\"before\":7,\"after\":0},"
            "{\"ship\":11,\"field\":\"TowTarget\",\"before\":600,\"after\":0}]}\n");

  Decision lost;
  lost.kind = DecisionKind::kContestLost;
  lost.text = "Ship 21 losing a multiple tow.";
  lost.ships = {{21, true, -1}};
  // Beyond 64 bits, as bytes outside the data model can make it.
  const StrengthValue huge = StrengthValue{1} << 70;
  lost.strengths = {{21, -huge}, {22, 0}};
  EXPECT_EQ(ReportLine(lost),
            "{\"line\":\"Ship 21 losing a multiple tow.\",\"kind\":\"contest-lost\","
            "\"x\":0,\"y\":0,\"ships\":[{\"ship\":21,\"owner\":-1}],"
            "\"strengths\":[{\"ship\":21,\"strength\":-1180591620717411303424},"
            "{\"ship\":22,\"strength\":0}],\"changes\":[]}\n");
}

TEST(ReportLine, EscapesWhatJsonCannotHoldAsIs) {
  Decision d;
  d.kind = DecisionKind::kRingRemaining;
  d.text = "a \"quoted\" back\\slash\ttab\x01";
  const std::string expected =
      "{\"line\":\"a \\\"quoted\\\" back\\\\slash\\u0009tab\\u0001\",\"kind\":";
  EXPECT_EQ(ReportLine(d).substr(0, expected.size()), expected);
}

}  // namespace
