/*
 * Puts ships at one shared point of a fresh run state, runs the position resolution there and
 * reads back what it wrote to a fake console. Ships are placed first, then Resolve runs, then
 * Lines is read.
 */
#include "tow/test_scene.h"

#include "tow/resolve.h"

TowScene::TowScene()
    : platform(std::make_unique<FakePlatform>()), state(std::make_unique<RunState>()) {
  state->platform = platform->Services();
  SetHull(1, 1);
}

ShipRecord& TowScene::Place(int16_t number) {
  ShipRecord& ship = state->ships[number];
  // A ship already at the point keeps its fields, so that Order does not undo an earlier Set.
  if (GetField(ship, ShipField::PosX) != kX || GetField(ship, ShipField::PosY) != kY) {
    SetField(ship, ShipField::PosX, kX);
    SetField(ship, ShipField::PosY, kY);
    SetField(ship, ShipField::Owner, 1);
    SetField(ship, ShipField::Hull, 1);
    SetField(ship, ShipField::Neutronium, 100);
  }
  // Zero stands for no ship placed yet.
  if (lowest == 0 || number < lowest) lowest = number;
  return ship;
}

void TowScene::Order(int16_t tower, int16_t target) {
  Place(tower);
  if (IsShipNumber(target)) Place(target);
  Set(tower, ShipField::Mission, kTowMission);
  Set(tower, ShipField::TowTarget, target);
}

void TowScene::Set(int16_t ship, ShipField field, int16_t value) {
  SetField(state->ships[ship], field, value);
}

int16_t TowScene::Get(int16_t ship, ShipField field) const {
  return GetField(state->ships[ship], field);
}

void TowScene::SetHull(int16_t hull, int16_t engines) {
  // Hull numbers start at 1, so hull 1 is entry 0.
  HullInfo& info = state->hulls.hulls[static_cast<size_t>(hull - 1)];
  info.Engines = engines;
  info.Gravitonic = IsGravitonicHull(hull);
  if (engines > state->MaxEngines) state->MaxEngines = engines;
}

void TowScene::Resolve() { ResolvePosition(*state, lowest); }

std::vector<std::string> TowScene::Lines() const {
  std::vector<std::string> lines;
  const std::string& out = platform->console.output;
  size_t start = 0;
  // Text after the last newline is left out: "a\nb" gives only "a".
  for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
