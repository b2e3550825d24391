#include "run/driver.h"

#include <memory>

#include "files/data_files.h"
#include "run/abort.h"
#include "run/command_line.h"
#include "run/log.h"
#include "run/messages.h"
#include "tow/resolve.h"

namespace {

// Every decision becomes a line of the log.
class LogSink final : public DecisionSink {
 public:
  explicit LogSink(RunState& state) : state_(state) {}
  void Take(const Decision& decision) override { WriteLogLine(state_, decision.text); }

 private:
  RunState& state_;
};

}  // namespace

void InitRun(RunState& state, const std::vector<std::string>& parameters) {
  ParseCommandLine(state, parameters);
  OpenLog(state);
  FileFailure failure = LoadGameFiles(*state.platform.files, state.settings.Places(), state.game);
  if (failure != kNoFileFailure) Abort(state, failure);
}

void VisitPositions(RunState& state) {
  LogSink sink(state);
  auto resolution = std::make_unique<Resolution>(state.game, state.settings.Tow(), sink);
  TowFailure failure = ResolveAllPositions(*resolution);
  if (failure != kNoTowFailure) Abort(state, failure);
}

void SaveAndCloseLog(RunState& state) {
  FileFailure failure =
      SaveShipFile(*state.platform.files, state.settings.Places(), state.game.ships);
  if (failure != kNoFileFailure) Abort(state, failure);
  if (!CloseLog(state)) Abort(state, kCloseLogFile);
}

int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters) {
  InitRun(state, parameters);
  VisitPositions(state);
  SaveAndCloseLog(state);
  return 0;
}
