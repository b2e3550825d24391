/*
 * Collects the ships of one position into the group, then decides for each tower there whether its
 * order can stand. The group has to be filled first, since the presence rule searches it. A
 * refused order becomes one decision: opened, the order cancelled, then closed. An accepted one
 * raises the tower count of its target and records the tower's own strength.
 */
#include "tow/checks.h"

#include <string_view>

#include "tow/decisions.h"
#include "tow/orders.h"
#include "tow/strength.h"

namespace {

inline constexpr int16_t kCloakingSpecialOwner = 3;

// Cancels ship `tower`'s order, rejected for `reason` by the decision opened.
void Reject(Resolution& r, RejectReason reason, int16_t tower) {
  if (reason == RejectReason::kNoFuel) {
    SetField(r.game.ships[tower], ShipField::Mission, 0);  // the target stays on record
  } else {
    CancelTowOrder(r.game.ships, tower);
  }
  CloseDecision(r);
}

void Reject(Resolution& r, RejectReason reason, int16_t tower, std::string_view tail) {
  // Opening comes before the cancelling, because it keeps the fields as they were and
  // CloseDecision finds the changes by comparing with them.
  OpenRejection(r, reason, "Ship ", tower, tail);
  Reject(r, reason, tower);
}

void Reject(Resolution& r, RejectReason reason, int16_t tower, std::string_view middle,
            int16_t target) {
  OpenRejection(r, reason, "Ship ", tower, middle, target, ".");
  Reject(r, reason, tower);
}

// Checks one tow order; true when it stands.
bool CheckTowOrder(Resolution& r, int16_t tower) {
  ShipTable& ships = r.game.ships;
  const ShipRecord& record = ships[tower];
  const int16_t target = GetField(record, ShipField::TowTarget);

  // Needs a rule of its own: the tower is in the group itself, so the presence rule would let it
  // through.
  if (target == tower) {
    Reject(r, RejectReason::kItself, tower, " trying to tow itself.");
    return false;
  }
  if (GetField(record, ShipField::Neutronium) == 0) {
    Reject(r, RejectReason::kNoFuel, tower, " trying to tow without fuel.");
    return false;
  }
  // IsCloaked comes first, so ships[target] is read only for a number that names a ship. The
  // target need not be at this position.
  if (IsCloaked(ships, target) &&
      GetField(ships[target], ShipField::Owner) != GetField(record, ShipField::Owner) &&
      !r.settings.tow_cloaked_ships) {
    Reject(r, RejectReason::kForeignCloaked, tower, " trying to tow foreign cloaked ship ", target);
    return false;
  }
  // A hull number outside the table has no engines, so it never counts here.
  if (!r.settings.one_engine_tow &&
      HullOf(r.game.hulls, GetField(record, ShipField::Hull)).Engines == 1) {
    Reject(r, RejectReason::kOneEngine, tower, " trying to tow with only one engine.");
    return false;
  }
  if (FindInGroup(r.group, target) == 0) {
    Reject(r, RejectReason::kNonPresent, tower, " trying to tow non-present ship ", target);
    return false;
  }
  return true;
}

}  // namespace

void GatherPosition(Resolution& r, int16_t first, const ShipsByPosition& links) {
  ClearGroup(r.group);
  r.x = GetField(r.game.ships[first], ShipField::PosX);
  r.y = GetField(r.game.ships[first], ShipField::PosY);
  for (int16_t ship = first; ship != 0; ship = links.next[static_cast<size_t>(ship)]) {
    AppendToGroup(r.group, ship);
    r.done[static_cast<size_t>(ship)] = true;
  }
}

bool IsCloaked(const ShipTable& ships, int16_t target) {
  if (!IsShipNumber(ships, target)) return false;
  const int16_t mission = GetField(ships[target], ShipField::Mission);
  return mission == kCloakMission ||
         (mission == kSpecialMission &&
          GetField(ships[target], ShipField::Owner) == kCloakingSpecialOwner);
}

int CheckTowOrders(Resolution& r) {
  int accepted = 0;
  for (int16_t k = 1; k <= r.group.gathered; ++k) {
    const int16_t ship = r.group[k].ship_id;
    if (!IsTower(r.game.ships, ship) || !CheckTowOrder(r, ship)) continue;
    // Not 0, as the order has just passed the presence rule. With ships 1, 2 and 3 towing 4, the
    // count of 4 ends at 3.
    const int16_t towed = FindInGroup(r.group, TowTargetOf(r.game.ships, ship));
    ++r.group[towed].tower_count;
    ++accepted;
    r.group.Strength(k) = TowStrength(r.game, ship);
  }
  return accepted;
}
