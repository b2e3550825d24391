// A run state for tests of the tow resolution: ships placed by hand, the
// lines written collected from a fake console.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "run/run_state.h"

struct TowScene {
  TowScene();

  // Ship `number` at the scene's position, with fuel, owner 1, hull 1 and
  // no order.
  ShipRecord& Place(int16_t number);
  // `tower` tows `target`; both are placed if they are not yet.
  void Order(int16_t tower, int16_t target);
  void Set(int16_t ship, ShipField field, int16_t value);
  int16_t Get(int16_t ship, ShipField field) const;
  void SetHull(int16_t hull, int16_t engines);

  // Resolves the position of the lowest placed ship.
  void Resolve();
  std::vector<std::string> Lines() const;

  std::unique_ptr<FakePlatform> platform;
  std::unique_ptr<RunState> state;
  int16_t lowest = 0;
  static constexpr int16_t kX = 1234;
  static constexpr int16_t kY = 2345;
};
