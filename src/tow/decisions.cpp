#include "tow/decisions.h"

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

// The changeable fields of each run, in record order: together, in this
// order, those of kChangeableFields.
constexpr ShipField kMovementFields[] = {ShipField::Warp, ShipField::WaypointDX,
                                         ShipField::WaypointDY};
constexpr ShipField kOrderFields[] = {ShipField::Mission, ShipField::TowTarget};
static_assert(std::size(kMovementFields) + std::size(kOrderFields) == std::size(kChangeableFields));

// Copied and compared in place: a copy made up on the stack would be read
// back before its parts have settled.
void Keep(const ShipRecord& record, ChangeableBytes& kept) {
  std::memcpy(kept.bytes.data(), record.bytes.data() + kMovementAt, kRunSize);
  std::memcpy(kept.bytes.data() + kRunSize, record.bytes.data() + kOrderAt, kRunSize);
}

// The fields of one run that differ from the bytes kept of it, added to the
// decision's changes in record order; a run as it was is passed over whole.
template <size_t N>
void AddChangedFields(Decision& d, int16_t ship, const uint8_t* kept, const uint8_t* run,
                      size_t run_at, const ShipField (&fields)[N]) {
  if (std::memcmp(kept, run, kRunSize) == 0) return;
  for (const ShipField field : fields) {
    const size_t at = static_cast<size_t>(field) - run_at;
    const int16_t was = DecodeInt16(kept + at);
    const int16_t is = DecodeInt16(run + at);
    if (was != is) d.changes.push_back({ship, field, was, is});
  }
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
  if (IsContestOrRing(kind)) {
    const int slot = FindInGroup(r.group, ship);
    const bool contest = kind == DecisionKind::kContestLost || kind == DecisionKind::kContestPair;
    if (slot != 0 && (!contest || IsTower(r.game.ships, ship))) {
      named.has_strength = true;
      named.strength = r.group.Strength(slot);
    }
  }
  r.decision.ships.push_back(named);
}

// The decision's text, joined from its parts straight into the room the text
// of the decision before leaves, the numbers written in place: each part is
// copied once, and after the first few decisions no text takes new room.
class TextWriter {
 public:
  // Room for `parts` bytes of text and `numbers` numbers.
  TextWriter(std::string& text, size_t parts, size_t numbers) : text_(text) {
    text.resize(parts + numbers * kDigits);
    at_ = text.data();
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() { text_.resize(static_cast<size_t>(at_ - text_.data())); }

  TextWriter& Add(std::string_view part) {
    Copy(at_, part.data(), part.size());
    at_ += part.size();
    return *this;
  }
  // A number as the log writes it: plain decimal, a minus sign when negative.
  TextWriter& Add(int16_t value) {
    at_ = std::to_chars(at_, at_ + kDigits, value).ptr;
    return *this;
  }

 private:
  // The parts are short, most of them 16 to 32 bytes: copied in two moves of
  // a fixed size that overlap as the size needs, with no call.
  static void Copy(char* to, const char* from, size_t n) {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n > 0 && n < 8) {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else if (n > 32) {
      std::memcpy(to, from, n);
    }
  }

  static constexpr size_t kDigits = 6;  // "-32768"
  std::string& text_;
  char* at_;
};

// Starts the decision whose text is set, naming its first ship.
void Begin(Resolution& r, DecisionKind kind, int16_t first) {
  Decision& d = r.decision;
  d.kind = kind;
  d.reason = RejectReason::kNone;
  d.x = r.x;
  d.y = r.y;
  if (!r.details) return;
  d.ships.clear();
  d.strengths.clear();
  d.changes.clear();
  Name(r, first);
}

}  // namespace

void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view tail) {
  TextWriter(r.decision.text, lead.size() + tail.size(), 1).Add(lead).Add(first).Add(tail);
  Begin(r, kind, first);
}

void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view middle, int16_t second, std::string_view tail) {
  TextWriter(r.decision.text, lead.size() + middle.size() + tail.size(), 2)
      .Add(lead)
      .Add(first)
      .Add(middle)
      .Add(second)
      .Add(tail);
  Begin(r, kind, first);
  if (r.details) Name(r, second);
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
  if (r.details) r.decision.strengths.push_back({ship, strength});
}

void CloseDecision(Resolution& r) {
  Decision& d = r.decision;
  for (size_t i = 0; i < d.ships.size(); ++i) {
    const NamedShip& named = d.ships[i];
    // A ship named twice changed once.
    if (!named.has_record || (i == 1 && d.ships[0].number == named.number)) continue;
    const uint8_t* kept = r.before[i].bytes.data();
    const uint8_t* record = r.game.ships[named.number].bytes.data();
    AddChangedFields(d, named.number, kept, record + kMovementAt, kMovementAt, kMovementFields);
    AddChangedFields(d, named.number, kept + kRunSize, record + kOrderAt, kOrderAt, kOrderFields);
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
