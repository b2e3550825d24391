/*
 * Turns bytes into games and tests how tows are resolved in them. DecodeFuzzGame reads through
 * ByteReader and fills a FuzzRun, which ResolveAndCheck then resolves in place; EncodeFuzzGame
 * writes the same layout, so its field order has to match the decoder's. ResolveAndCheck compares
 * the decisions, gathered by a ChangeLog, and the records with those of ResolvePlainly, applies
 * CheckOutcome, replays the changes on the old table and resolves once more. The old state has to
 * be copied before the first resolution. The checks stop at the first failure and return its text.
 */
#include "tests/fuzz/fuzz_game.h"

#include <map>
#include <memory>

#include "tests/support/plain_resolution.h"
#include "tow/resolve.h"

namespace {

// Bytes past the end read as 0 and do not advance the position, so input of any length decodes,
// even none.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  bool Has(size_t count) const { return at_ + count <= data_.size(); }
  uint8_t U8() { return at_ < data_.size() ? data_[at_++] : 0; }
  // The two reads are separate statements because the operands of | have no fixed order of
  // evaluation. Bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF give -1.
  int16_t I16() {
    uint16_t low = U8();
    uint16_t high = U8();
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
};

void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void Put16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
  out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

// The sum of the reads for one ship in DecodeFuzzGame: six 16-bit values less one, and seven
// single bytes less none, must stay equal to this, as must the writes in EncodeFuzzGame.
constexpr size_t kShipEntrySize = 17;

int16_t Field(const ShipRecord& ship, ShipField field) { return GetField(ship, field); }

}  // namespace

void DecodeFuzzGame(std::span<const uint8_t> data, FuzzRun& run) {
  GameTables& state = run.game;
  ByteReader in(data);
  uint8_t flags = in.U8();
  // The bit is inverted: a zero byte, or empty input, leaves one-engine tow on.
  run.settings.one_engine_tow = (flags & 1) == 0;
  run.settings.tow_cloaked_ships = (flags & 2) != 0;
  run.settings.break_free_mode = static_cast<int16_t>(in.U8() % 7);
  state.ships.count = (flags & kFuzzLargeGame) != 0 ? kLargeShipCount : kStandardShipCount;
  state.MaxEngines = 0;
  for (int hull = 1; hull <= kHullCount; ++hull) {
    state.hulls.hulls[static_cast<size_t>(hull - 1)] = {0, IsGravitonicHull(hull)};
  }
  // A count larger than the input holds ends at the last whole entry. At most two bytes are left
  // then, too few for a ship.
  for (int h = in.U8(); h > 0 && in.Has(3); --h) {
    size_t index = in.U8() % kHullCount;
    state.hulls.hulls[index].Engines = in.I16();
  }
  // The maximum is taken after all entries, since a later one can replace an earlier one for the
  // same hull: 8 engines, then 2, count as 2. It never falls below 0, even if engine counts are
  // negative.
  for (const HullInfo& hull : state.hulls.hulls) {
    if (hull.Engines > state.MaxEngines) state.MaxEngines = hull.Engines;
  }
  for (int n = 1; n <= state.ships.count; ++n) {
    ShipRecord& ship = state.ships[n];
    // The fill marks the bytes no field below sets, so a stray write or a swapped record shows.
    // The fields that matter to towing must then be cleared: with the fill left in, ship 5 would
    // have owner 0x0505.
    ship.bytes.fill(static_cast<uint8_t>(n));
    for (ShipField f : {ShipField::Owner, ShipField::Warp, ShipField::WaypointDX,
                        ShipField::WaypointDY, ShipField::EngineType, ShipField::Hull,
                        ShipField::Mission, ShipField::TowTarget, ShipField::Neutronium}) {
      SetField(ship, f, 0);
    }
    SetField(ship, ShipField::PosX, 0);  // all together, out of the way
    SetField(ship, ShipField::PosY, 0);
  }
  // An incomplete entry at the end is ignored. A ship listed twice keeps its last entry, which
  // sets every field again.
  while (in.Has(kShipEntrySize)) {
    // The unsigned cast keeps the remainder from being negative: -1 becomes 65535, which is ship
    // 36 in a game of 500.
    int n = static_cast<uint16_t>(in.I16()) % state.ships.count + 1;
    ShipRecord& ship = state.ships[n];
    int16_t position = static_cast<int16_t>(100 + in.U8() % 8);
    SetField(ship, ShipField::PosX, position);
    SetField(ship, ShipField::PosY, position);
    SetField(ship, ShipField::Owner, in.U8());
    SetField(ship, ShipField::Warp, in.I16());
    SetField(ship, ShipField::EngineType, in.I16());
    SetField(ship, ShipField::Hull, in.U8());
    uint8_t mission = in.U8();
    SetField(ship, ShipField::Mission,
             mission < 160 ? kTowMission : static_cast<int16_t>(mission - 160));
    SetField(ship, ShipField::TowTarget, in.I16());
    SetField(ship, ShipField::Neutronium, in.U8());
    SetField(ship, ShipField::WaypointDX, in.I16());
    SetField(ship, ShipField::WaypointDY, in.I16());
  }
}

// The count of hulls is a single byte, so a game may list at most 255 of them.
std::vector<uint8_t> EncodeFuzzGame(const FuzzGame& game) {
  std::vector<uint8_t> out;
  Put8(out, game.flags);
  Put8(out, game.mode);
  Put8(out, static_cast<uint8_t>(game.hulls.size()));
  for (const auto& [index, engines] : game.hulls) {
    Put8(out, index);
    Put16(out, engines);
  }
  // Each position the ships name becomes the next of the eight an entry can
  // name.
  std::map<std::pair<int16_t, int16_t>, uint8_t> positions;
  for (const FixtureShip& s : game.ships) {
    const auto [at, added] =
        positions.try_emplace({s.x, s.y}, static_cast<uint8_t>(positions.size() % 8));
    Put16(out, static_cast<int16_t>(s.number - 1));
    Put8(out, at->second);
    Put8(out, static_cast<uint8_t>(s.owner));
    Put16(out, s.warp);
    Put16(out, s.engine);
    Put8(out, static_cast<uint8_t>(s.hull));
    // The offset of 160 lets missions 0 to 95 come back unchanged; the tow mission takes 0, one of
    // the 160 values that decode to it.
    Put8(out, s.mission == kTowMission ? 0 : static_cast<uint8_t>(160 + s.mission));
    Put16(out, s.tow);
    Put8(out, static_cast<uint8_t>(s.fuel > 255 ? 255 : s.fuel));
    Put16(out, s.dx);
    Put16(out, s.dy);
  }
  return out;
}

std::string CheckOutcome(const ShipTable& before, const ShipTable& after) {
  // Which ships gave an order, and which were named by one, before the run.
  std::map<int, bool> had_order;
  std::map<int, bool> was_named;
  if (after.count != before.count) return "the ship count changed";
  // Permissions come from the old table alone, because the run may cancel the order that justified
  // a change. An order that names no ship of the game marks only its giver.
  for (int n = 1; n <= before.count; ++n) {
    if (Field(before[n], ShipField::Mission) != kTowMission) continue;
    had_order[n] = true;
    int target = Field(before[n], ShipField::TowTarget);
    if (IsShipNumber(before, target)) was_named[target] = true;
  }
  for (int n = 1; n <= before.count; ++n) {
    const ShipRecord& old_ship = before[n];
    const ShipRecord& new_ship = after[n];
    for (int byte = 0; byte < kShipRecordSize; ++byte) {
      if (old_ship.bytes[static_cast<size_t>(byte)] == new_ship.bytes[static_cast<size_t>(byte)]) {
        continue;
      }
      // A field's enum value is the offset of its first byte, and each field takes two bytes.
      auto in = [byte](ShipField f) {
        return byte == static_cast<int>(f) || byte == static_cast<int>(f) + 1;
      };
      bool movement = in(ShipField::Warp) || in(ShipField::WaypointDX) || in(ShipField::WaypointDY);
      if (movement && was_named[n]) continue;
      // The whole field has to be 0, not just the byte that differs: a tow target going from 300
      // (0x012C) to 44 (0x002C) changes one byte to 0 and is still refused.
      bool to_zero = (in(ShipField::Mission) && Field(new_ship, ShipField::Mission) == 0) ||
                     (in(ShipField::TowTarget) && Field(new_ship, ShipField::TowTarget) == 0);
      if (to_zero && had_order[n]) continue;
      return "ship " + std::to_string(n) + " byte " + std::to_string(byte) + " changed";
    }
  }
  // What is left is a set of disjoint pairs at one position each.
  std::map<int, int> towers_of;
  for (int n = 1; n <= after.count; ++n) {
    const ShipRecord& ship = after[n];
    if (Field(ship, ShipField::Mission) != kTowMission) continue;
    int target = Field(ship, ShipField::TowTarget);
    if (!IsShipNumber(after, target) || target == n)
      return "ship " + std::to_string(n) + " tows nothing";
    const ShipRecord& towed = after[target];
    if (Field(towed, ShipField::PosX) != Field(ship, ShipField::PosX) ||
        Field(towed, ShipField::PosY) != Field(ship, ShipField::PosY)) {
      return "ship " + std::to_string(n) + " tows a ship elsewhere";
    }
    // Together with the count below, this keeps a ship out of two pairs: if 1 tows 2 and 2 tows 5,
    // ship 2 would be in both.
    if (Field(towed, ShipField::Mission) == kTowMission) {
      return "ship " + std::to_string(n) + " tows a tower";
    }
    if (++towers_of[target] > 1) return "ship " + std::to_string(target) + " towed twice";
  }
  return {};
}

namespace {

// Keeps every change the decisions name, and their lines, in their order.
class ChangeLog final : public DecisionSink {
 public:
  void Take(const Decision& decision) override {
    changes.insert(changes.end(), decision.changes.begin(), decision.changes.end());
    lines.push_back(decision.text);
  }
  std::vector<FieldChange> changes;
  std::vector<std::string> lines;
};

// Changes run.game itself. The Resolution is built anew for each call, so a second run starts from
// the tables alone.
std::string Resolve(FuzzRun& run, ChangeLog& log) {
  auto resolution = std::make_unique<Resolution>(run.game, run.settings, log);
  const Status failure = ResolveAllPositions(*resolution);
  if (!failure.ok()) return "internal failure " + std::to_string(failure.code);
  return {};
}

std::string FirstDifference(const ShipTable& a, const ShipTable& b, const std::string& what) {
  if (a.count != b.count) return what + " the ship count";
  for (int n = 1; n <= a.count; ++n) {
    if (a[n].bytes != b[n].bytes) return what + " ship " + std::to_string(n);
  }
  return {};
}

}  // namespace

// The tables are copied to the heap: a game of 999 ships is over 100 KB.
std::string ResolveAndCheck(FuzzRun& run) {
  const auto before = std::make_unique<const ShipTable>(run.game.ships);
  auto plain = std::make_unique<GameTables>(run.game);
  const PlainOutcome expected = ResolvePlainly(*plain, run.settings);
  ChangeLog log;
  if (std::string failure = Resolve(run, log); !failure.empty()) return failure;
  // The same decisions as the plain algorithm, in the same order.
  if (expected.failure != kNoTowFailure) return "the plain algorithm failed";
  if (log.lines != expected.lines) {
    // The search ends with the shorter list: three lines that match the first three of five give
    // "decision 4".
    size_t i = 0;
    while (i < log.lines.size() && i < expected.lines.size() && log.lines[i] == expected.lines[i]) {
      ++i;
    }
    return "decision " + std::to_string(i + 1) + " differs from the plain algorithm's";
  }
  if (std::string failure = FirstDifference(plain->ships, run.game.ships,
                                            "the plain algorithm left another record of");
      !failure.empty()) {
    return failure;
  }
  // This check knows nothing of the plain algorithm, so an error both algorithms share can still
  // show here.
  if (std::string failure = CheckOutcome(*before, run.game.ships); !failure.empty()) {
    return failure;
  }
  // The decisions name every change they made: replayed on the old table,
  // they give the new one.
  auto replayed = std::make_unique<ShipTable>(*before);
  // Each old value is compared with the table as replayed so far, so changes of one field must
  // chain: after warp 9 to 6, the next change has to name 6 as its old value. The ship number is
  // checked first because it indexes the table.
  for (const FieldChange& change : log.changes) {
    if (!IsShipNumber(*replayed, change.ship)) {
      return "a decision names a change of ship " + std::to_string(change.ship) +
             ", no ship of the game";
    }
    if (GetField((*replayed)[change.ship], change.field) != change.before) {
      return "a decision names a value ship " + std::to_string(change.ship) + " did not hold";
    }
    SetField((*replayed)[change.ship], change.field, change.after);
  }
  if (std::string failure =
          FirstDifference(*replayed, run.game.ships, "the decisions miss a change of");
      !failure.empty()) {
    return failure;
  }
  // A settled table must stay as it is when resolved again; only the records are compared, not the
  // second run's decisions.
  const auto once = std::make_unique<const ShipTable>(run.game.ships);
  ChangeLog again;
  if (std::string failure = Resolve(run, again); !failure.empty()) return failure;
  return FirstDifference(*once, run.game.ships, "a second resolution changed");
}
