#include "tow/decisions.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "tow/orders.h"

namespace {

// A decision keeps, of each ship it names, the two runs of bytes that hold
// the changeable fields, Warp to WaypointDY and Mission to TowTarget; a ship whose
// runs are as they were changed nothing, which is most ships a decision names.
constexpr size_t kMovementAt = static_cast<size_t>(ShipField::Warp);
constexpr size_t kOrderAt = static_cast<size_t>(ShipField::Mission);
constexpr size_t kRunSize = sizeof(ChangeableBytes::bytes) / 2;
static_assert(static_cast<size_t>(ShipField::WaypointDY) + 2 == kMovementAt + kRunSize);
static_assert(static_cast<size_t>(ShipField::TowTarget) + 2 == kOrderAt + kRunSize);

// Copied and compared in place: a copy made up on the stack would be read
// back before its parts have settled.
void Keep(const ShipRecord& record, ChangeableBytes& kept) {
  std::memcpy(kept.bytes.data(), record.bytes.data() + kMovementAt, kRunSize);
  std::memcpy(kept.bytes.data() + kRunSize, record.bytes.data() + kOrderAt, kRunSize);
}

bool Unchanged(const ShipRecord& record, const ChangeableBytes& kept) {
  return std::memcmp(kept.bytes.data(), record.bytes.data() + kMovementAt, kRunSize) == 0 &&
         std::memcmp(kept.bytes.data() + kRunSize, record.bytes.data() + kOrderAt, kRunSize) == 0;
}

int16_t KeptField(const ChangeableBytes& kept, ShipField field) {
  const auto at = static_cast<size_t>(field);
  return DecodeInt16(kept.bytes.data() +
                     (at >= kOrderAt ? at - kOrderAt + kRunSize : at - kMovementAt));
}

void Name(Resolution& r, int16_t ship) {
  NamedShip named;
  named.number = ship;
  named.has_record = IsShipNumber(r.game.ships, ship);
  if (named.has_record) {
    named.owner = GetField(r.game.ships[ship], ShipField::Owner);
    Keep(r.game.ships[ship], r.before[r.decision.ships.size()]);
  }
  // The checking pass took the strength of every ship whose order it
  // accepted; every ship of a ring is one, and of a contest those whose order
  // still stands (not the towed ship, unless it tows too).
  const DecisionKind kind = r.decision.kind;
  const int slot = FindInGroup(r.group, ship);
  const bool contest = kind == DecisionKind::kContestLost || kind == DecisionKind::kContestPair;
  if (IsContestOrRing(kind) && slot != 0 && (!contest || IsTower(r.game.ships, ship))) {
    named.has_strength = true;
    named.strength = r.group.Strength(slot);
  }
  r.decision.ships.push_back(named);
}

// The text of a decision, joined in a buffer of its own and handed over in
// one piece, so that the decision's text keeps its room from one decision to
// the next.
class TextBuilder {
 public:
  TextBuilder() {}  // the buffer is filled as the parts come
  TextBuilder& Add(std::string_view part) {
    const size_t n = std::min(part.size(), sizeof buffer_ - size_);
    std::memcpy(buffer_ + size_, part.data(), n);
    size_ += n;
    return *this;
  }
  // A number as the log writes it: plain decimal, a minus sign when negative.
  TextBuilder& Add(int16_t value) {
    char digits[8];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    return Add(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
  }
  void Into(std::string& text) const { text.assign(buffer_, size_); }

 private:
  char buffer_[256];
  size_t size_ = 0;
};

// Starts the decision with its text.
void Begin(Resolution& r, DecisionKind kind, const TextBuilder& text, int16_t first) {
  Decision& d = r.decision;
  d.kind = kind;
  d.reason = RejectReason::kNone;
  d.x = r.x;
  d.y = r.y;
  text.Into(d.text);
  d.ships.clear();
  d.strengths.clear();
  d.changes.clear();
  Name(r, first);
}

}  // namespace

void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view tail) {
  Begin(r, kind, TextBuilder().Add(lead).Add(first).Add(tail), first);
}

void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view middle, int16_t second, std::string_view tail) {
  Begin(r, kind, TextBuilder().Add(lead).Add(first).Add(middle).Add(second).Add(tail), first);
  Name(r, second);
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
    const ChangeableBytes& before = r.before[i];
    const ShipRecord& after = r.game.ships[named.number];
    if (Unchanged(after, before)) continue;
    for (ShipField field : kChangeableFields) {
      const int16_t was = KeptField(before, field);
      const int16_t is = GetField(after, field);
      if (was != is) d.changes.push_back({named.number, field, was, is});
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
