// One map position for tests of the tow resolution: ships placed by hand, and
// every decision kept as the resolution handed it over.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tow/positions.h"
#include "tow/resolution.h"

class RecordingSink final : public DecisionSink {
 public:
  void Take(const Decision& decision) override { decisions.push_back(decision); }
  std::vector<Decision> decisions;
};

struct TowScene {
  TowScene();

  // Ship `number` at the scene's position: where it is placed anew, with the
  // owner, hull and fuel of a FixtureShip as it is without more said.
  ShipRecord& Place(int16_t number);
  // `tower` tows `target`; both are placed if they are not yet.
  void Order(int16_t tower, int16_t target);
  void Set(int16_t ship, ShipField field, int16_t value);
  int16_t Get(int16_t ship, ShipField field) const;
  void SetHull(int16_t hull, int16_t engines);

  // A fresh resolution of the scene with its settings, for tests of one stage.
  Resolution& Begin();
  // The same with the position of the lowest placed ship gathered, as the
  // ships stand now.
  Resolution& Gather();
  // Resolves the position of the lowest placed ship with the scene's settings.
  Status Resolve();
  // The text of every decision so far.
  std::vector<std::string> Lines() const;
  const std::vector<Decision>& Decisions() const { return sink.decisions; }

  std::unique_ptr<GameTables> game;
  TowSettings settings;
  RecordingSink sink;
  std::unique_ptr<Resolution> resolution;  // the last one resolved
  ShipsByPosition links;                   // as the ships stood when it began
  int16_t lowest = 0;
  static constexpr int16_t kX = 1234;
  static constexpr int16_t kY = 2345;
};
