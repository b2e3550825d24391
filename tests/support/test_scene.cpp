/*
 * Sets up ships at one map position by writing their records directly, then runs the tow code on
 * them. Begin links the ships as they stand, so a ship moved later needs a new Begin, Gather or
 * Resolve, and `lowest` picks the ship whose position is worked on.
 */
#include "tests/support/test_scene.h"

#include "tools/game_writer.h"
#include "tow/checks.h"
#include "tow/resolve.h"

TowScene::TowScene() : game(std::make_unique<GameTables>()) { SetHull(1, 1); }

ShipRecord& TowScene::Place(int16_t number) {
  ShipRecord& ship = game->ships[number];
  // Standing at kX, kY marks a ship as placed, so placing it again leaves its owner, hull and fuel
  // alone.
  if (GetField(ship, ShipField::PosX) != kX || GetField(ship, ShipField::PosY) != kY) {
    // The tests' ship as it is without more said; what a test set before it
    // placed the ship stays.
    const FixtureShip placed;
    SetField(ship, ShipField::PosX, kX);
    SetField(ship, ShipField::PosY, kY);
    SetField(ship, ShipField::Owner, placed.owner);
    SetField(ship, ShipField::Hull, placed.hull);
    SetField(ship, ShipField::Neutronium, placed.fuel);
  }
  if (lowest == 0 || number < lowest) lowest = number;
  return ship;
}

void TowScene::Order(int16_t tower, int16_t target) {
  Place(tower);
  // A target that is no ship number is still written into the order, just not placed.
  if (IsShipNumber(game->ships, target)) Place(target);
  Set(tower, ShipField::Mission, kTowMission);
  Set(tower, ShipField::TowTarget, target);
}

void TowScene::Set(int16_t ship, ShipField field, int16_t value) {
  SetField(game->ships[ship], field, value);
}

int16_t TowScene::Get(int16_t ship, ShipField field) const {
  return GetField(game->ships[ship], field);
}

void TowScene::SetHull(int16_t hull, int16_t engines) {
  // Hull numbers start at 1, so hull 1 is entry 0.
  HullInfo& info = game->hulls.hulls[static_cast<size_t>(hull - 1)];
  info.Engines = engines;
  info.Gravitonic = IsGravitonicHull(hull);
  if (engines > game->MaxEngines) game->MaxEngines = engines;
}

Resolution& TowScene::Begin() {
  // The sink is not emptied, so Lines also gives the decisions of earlier resolutions.
  resolution = std::make_unique<Resolution>(*game, settings, sink);
  LinkShipsByPosition(game->ships, links);
  return *resolution;
}

Resolution& TowScene::Gather() {
  Resolution& r = Begin();
  GatherPosition(r, lowest, links);
  return r;
}

Status TowScene::Resolve() { return ResolvePosition(Begin(), lowest, links); }

std::vector<std::string> TowScene::Lines() const {
  std::vector<std::string> lines;
  for (const Decision& decision : sink.decisions) lines.push_back(decision.text);
  return lines;
}
