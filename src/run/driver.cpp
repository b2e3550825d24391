#include "run/driver.h"

#include "files/data_files.h"
#include "run/command_line.h"
#include "run/log.h"
#include "tow/resolve.h"

void InitRun(RunState& state, const std::vector<std::string>& parameters) {
  ParseCommandLine(state, parameters);
  OpenLog(state);
  LoadGameFiles(state);
  state.Done.fill(false);
}

void VisitPositions(RunState& state) {
  for (int16_t ship = 1; ship <= kShipCount; ++ship) {
    if (!state.Done[static_cast<size_t>(ship)]) ResolvePosition(state, ship);
  }
}

int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters) {
  InitRun(state, parameters);
  VisitPositions(state);
  SaveShipFile(state);
  return 0;
}
