#include "tow/decisions.h"

#include <charconv>
#include <iterator>
#include <string>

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

// Numbers as the log writes them: plain decimal, a minus sign when negative.
void AppendNumber(std::string& text, int16_t value) {
  char digits[8];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  text.append(digits, result.ptr);
}

// Starts the decision; its text, built in place, keeps its room from one
// decision to the next.
Decision& Begin(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first) {
  Decision& d = r.decision;
  d.kind = kind;
  d.reason = RejectReason::kNone;
  d.x = r.PosX;
  d.y = r.PosY;
  d.text.assign(lead);
  AppendNumber(d.text, first);
  d.ships.clear();
  d.strengths.clear();
  d.changes.clear();
  Name(r, first);
  return d;
}

}  // namespace

void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view tail) {
  Begin(r, kind, lead, first).text.append(tail);
}

void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view middle, int16_t second, std::string_view tail) {
  Decision& d = Begin(r, kind, lead, first);
  d.text.append(middle);
  AppendNumber(d.text, second);
  d.text.append(tail);
  if (second != 0) Name(r, second);
}

void OpenRejection(Resolution& r, RejectReason reason, std::string_view lead, int16_t tower,
                   std::string_view tail) {
  OpenDecision(r, DecisionKind::kRejected, lead, tower, tail);
  r.decision.reason = reason;
}

void OpenRejection(Resolution& r, RejectReason reason, std::string_view lead, int16_t tower,
                   std::string_view middle, int16_t target, std::string_view tail) {
  OpenDecision(r, DecisionKind::kRejected, lead, tower, middle, target, tail);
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
