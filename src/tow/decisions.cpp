#include "tow/decisions.h"

#include <utility>

namespace {

// The fields the resolution may change, in record order.
constexpr ShipField kChangeableFields[] = {ShipField::Warp, ShipField::WaypointDX,
                                           ShipField::WaypointDY, ShipField::Mission,
                                           ShipField::TowTarget};

void Name(Resolution& r, int16_t ship) {
  NamedShip named;
  named.number = ship;
  named.has_record = IsShipNumber(r.game.ships, ship);
  if (named.has_record) {
    named.owner = GetField(r.game.ships[ship], ShipField::Owner);
    r.before[r.decision.ships.size()] = r.game.ships[ship];
  }
  r.decision.ships.push_back(named);
}

}  // namespace

void OpenDecision(Resolution& r, DecisionKind kind, std::string text, int16_t first,
                  int16_t second) {
  Decision& d = r.decision;
  d.kind = kind;
  d.reason = RejectReason::kNone;
  d.x = r.PosX;
  d.y = r.PosY;
  d.text = std::move(text);
  d.ships.clear();
  d.strengths.clear();
  d.changes.clear();
  Name(r, first);
  if (second != 0) Name(r, second);
}

void OpenRejection(Resolution& r, RejectReason reason, std::string text, int16_t tower,
                   int16_t target) {
  OpenDecision(r, DecisionKind::kRejected, std::move(text), tower, target);
  r.decision.reason = reason;
}

void AddStrength(Resolution& r, int16_t ship, StrengthValue strength) {
  r.decision.strengths.push_back({ship, strength});
}

void CloseDecision(Resolution& r) {
  Decision& d = r.decision;
  for (size_t i = 0; i < d.ships.size(); ++i) {
    const NamedShip& named = d.ships[i];
    // A ship named twice changed once.
    if (!named.has_record || (i == 1 && d.ships[0].number == named.number)) continue;
    for (ShipField field : kChangeableFields) {
      const int16_t before = GetField(r.before[i], field);
      const int16_t after = GetField(r.game.ships[named.number], field);
      if (before != after) d.changes.push_back({named.number, field, before, after});
    }
  }
  r.sink.Take(d);
}

const char* DecisionKindName(DecisionKind kind) {
  switch (kind) {
    case DecisionKind::kRejected: return "rejected";
    case DecisionKind::kChainBroken: return "chain-broken";
    case DecisionKind::kPair: return "pair";
    case DecisionKind::kContestLost: return "contest-lost";
    case DecisionKind::kContestPair: return "contest-pair";
    case DecisionKind::kRingStrongest: return "ring-strongest";
    case DecisionKind::kRingPair: return "ring-pair";
    case DecisionKind::kRingRemaining: return "ring-remaining";
  }
  return "";
}

const char* RejectReasonName(RejectReason reason) {
  switch (reason) {
    case RejectReason::kNone: return "";
    case RejectReason::kItself: return "itself";
    case RejectReason::kNoFuel: return "no-fuel";
    case RejectReason::kForeignCloaked: return "foreign-cloaked";
    case RejectReason::kOneEngine: return "one-engine";
    case RejectReason::kNonPresent: return "non-present";
  }
  return "";
}

const char* ShipFieldName(ShipField field) {
  switch (field) {
    case ShipField::Owner: return "Owner";
    case ShipField::Warp: return "Warp";
    case ShipField::WaypointDX: return "WaypointDX";
    case ShipField::WaypointDY: return "WaypointDY";
    case ShipField::PosX: return "PosX";
    case ShipField::PosY: return "PosY";
    case ShipField::EngineType: return "EngineType";
    case ShipField::Hull: return "Hull";
    case ShipField::Mission: return "Mission";
    case ShipField::TowTarget: return "TowTarget";
    case ShipField::Neutronium: return "Neutronium";
  }
  return "";
}
