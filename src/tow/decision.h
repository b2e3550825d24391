// Every decision of the tow resolution, as data: what kind it is, where, the
// ships it names, the line the log shows for it and what it changed. The
// resolution hands each one to a sink the moment it is final; the sink may be
// the log, a report, a preview or a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/records.h"
#include "tow/group.h"

enum class DecisionKind : uint8_t {
  kRejected,       // an order that cannot be carried out, cancelled
  kChainBroken,    // a towed ship's own order cancelled
  kPair,           // a tow pair from the walk
  kContestLost,    // a tower losing a multiple tow
  kContestPair,    // the winner of a multiple tow and its ship
  kRingStrongest,  // the ship a ring is opened at
  kRingPair,       // a pair found along a ring
  kRingRemaining,  // the ship left over from a ring of odd size
};

enum class RejectReason : uint8_t {
  kNone,
  kItself,
  kNoFuel,
  kForeignCloaked,
  kOneEngine,
  kNonPresent,
};

struct NamedShip {
  int16_t number = 0;
  bool has_record = false;  // a number outside the table names no record
  int16_t owner = 0;
  // For contests and rings: the ship's tow strength, where it has one (a
  // ship whose order stands at that moment, or any ship of a ring).
  bool has_strength = false;
  StrengthValue strength = 0;
};

struct ShipStrength {
  int16_t ship = 0;
  StrengthValue strength = 0;
};

// Whether the decision is one of a contest or a ring, whose ships carry
// their tow strengths.
constexpr bool IsContestOrRing(DecisionKind kind) {
  return kind == DecisionKind::kContestLost || kind == DecisionKind::kContestPair ||
         kind == DecisionKind::kRingStrongest || kind == DecisionKind::kRingPair ||
         kind == DecisionKind::kRingRemaining;
}

// The fields the resolution may change, in record order: the only ones a
// decision's changes name.
inline constexpr ShipField kChangeableFields[] = {ShipField::Warp, ShipField::WaypointDX,
                                                  ShipField::WaypointDY, ShipField::Mission,
                                                  ShipField::TowTarget};

struct FieldChange {
  int16_t ship = 0;
  ShipField field = ShipField::Mission;
  int16_t before = 0;
  int16_t after = 0;
};

struct Decision {
  DecisionKind kind = DecisionKind::kRejected;
  RejectReason reason = RejectReason::kNone;
  int16_t x = 0;  // the position
  int16_t y = 0;
  std::string text;  // the log line, without its line end
  std::vector<NamedShip> ships;
  // For contests and rings: the tow strength of each contender or ring ship.
  std::vector<ShipStrength> strengths;
  std::vector<FieldChange> changes;  // in the order of the ships named
};

class DecisionSink {
 public:
  virtual ~DecisionSink() = default;
  virtual void Take(const Decision& decision) = 0;
  // True once the sink can take no more (its log failed): the resolution
  // then stops after the stage in progress, and the sink drops what comes
  // until then.
  virtual bool Stopped() const { return false; }
  // Whether the sink reads more of a decision than its kind, reason, place
  // and text: the ships it names, their strengths and what it changed. A
  // sink that reads no more (the log of a run that keeps no report) is
  // handed decisions whose three lists are empty, which spares finding them.
  virtual bool ReadsDetails() const { return true; }
};

// The kind and reason as the report names them ("rejected", "no-fuel").
const char* DecisionKindName(DecisionKind kind);
const char* RejectReasonName(RejectReason reason);
// The field as the report names it ("Warp", "TowTarget").
const char* ShipFieldName(ShipField field);
