// Everything a run holds from start to end: the settings from the command
// line, the game's tables, the flags of the ships already resolved, the group
// of the position in progress, the log and the platform's services. A test
// builds one fresh for every case.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "files/records.h"
#include "platform/platform.h"
#include "tow/group.h"

struct Settings {
  bool OneEngineTow = true;
  bool TowCloakedShips = false;
  int16_t BreakFreeMode = 0;  // 0 to 6
  std::string MatchDir;       // empty, or ending in '\' or ':'
  std::string GameDir;
};

struct RunState {
  Settings settings;
  ShipTable ships;
  HullTable hulls;
  int16_t MaxEngines = 0;
  std::array<bool, kShipCount + 1> Done{};  // by ship number; index 0 unused
  TowGroup group;
  FileHandle log = kNoFile;
  Platform platform;
};
