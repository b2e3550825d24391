#include "tow/checks.h"

#include <string>

#include "run/log.h"
#include "run/messages.h"
#include "tow/orders.h"
#include "tow/strength.h"

namespace {

inline constexpr int16_t kCloakingSpecialOwner = 3;

// Checks one tow order; true when it stands.
bool CheckTowOrder(RunState& state, int16_t tower) {
  ShipRecord& record = state.ships[tower];
  const int16_t target = GetField(record, ShipField::TowTarget);
  const std::string ship_text = "Ship " + IntToText(tower, 0);

  if (target == tower) {
    WriteLogLine(state, ship_text + " trying to tow itself.");
    CancelTowOrder(state, tower);
    return false;
  }
  if (GetField(record, ShipField::Neutronium) == 0) {
    WriteLogLine(state, ship_text + " trying to tow without fuel.");
    SetField(record, ShipField::Mission, 0);  // the target stays on record
    return false;
  }
  if (IsCloaked(state, target) &&
      GetField(state.ships[target], ShipField::Owner) != GetField(record, ShipField::Owner) &&
      !state.settings.TowCloakedShips) {
    WriteLogLine(state,
                 ship_text + " trying to tow foreign cloaked ship " + IntToText(target, 0) + ".");
    CancelTowOrder(state, tower);
    return false;
  }
  // A hull number outside the table has no engines, so it never counts here.
  if (!state.settings.OneEngineTow &&
      HullOf(state.hulls, GetField(record, ShipField::Hull)).Engines == 1) {
    WriteLogLine(state, ship_text + " trying to tow with only one engine.");
    CancelTowOrder(state, tower);
    return false;
  }
  if (FindInGroup(state.group, target) == 0) {
    WriteLogLine(state,
                 ship_text + " trying to tow non-present ship " + IntToText(target, 0) + ".");
    CancelTowOrder(state, tower);
    return false;
  }
  return true;
}

}  // namespace

void GatherPosition(RunState& state, int16_t first) {
  state.group.GroupCount = 0;
  const int16_t x = GetField(state.ships[first], ShipField::PosX);
  const int16_t y = GetField(state.ships[first], ShipField::PosY);
  for (int16_t ship = first; ship <= kShipCount; ++ship) {
    if (GetField(state.ships[ship], ShipField::PosX) != x ||
        GetField(state.ships[ship], ShipField::PosY) != y) {
      continue;
    }
    AppendToGroup(state.group, ship);
    state.Done[static_cast<size_t>(ship)] = true;
  }
}

bool IsCloaked(const RunState& state, int16_t target) {
  if (!IsShipNumber(target)) return false;
  const int16_t mission = GetField(state.ships[target], ShipField::Mission);
  return mission == kCloakMission ||
         (mission == kSpecialMission &&
          GetField(state.ships[target], ShipField::Owner) == kCloakingSpecialOwner);
}

int CheckTowOrders(RunState& state) {
  int accepted = 0;
  const int16_t gathered = state.group.GroupCount;
  for (int16_t k = 1; k <= gathered; ++k) {
    const int16_t ship = state.group[k].ShipId;
    if (!IsTower(state, ship) || !CheckTowOrder(state, ship)) continue;
    const int16_t towed = FindInGroup(state.group, TowTargetOf(state, ship));
    ++state.group[towed].TowerCount;
    ++accepted;
    state.group.Strength(k) = TowStrength(state, ship);
  }
  return accepted;
}
