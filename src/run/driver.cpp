#include "run/driver.h"

#include <memory>

#include "files/data_files.h"
#include "run/abort.h"
#include "run/command_line.h"
#include "run/game_lock.h"
#include "run/log.h"
#include "run/messages.h"
#include "run/report.h"
#include "tow/resolve.h"

namespace {

// Every decision becomes a line of the log, and of the report if one is kept.
class RunSink final : public DecisionSink {
 public:
  explicit RunSink(RunState& state) : state_(state) {}
  void Take(const Decision& decision) override {
    WriteLogLine(state_, decision.text);
    if (!state_.settings.ReportFile.empty()) state_.report += ReportLine(decision);
  }

 private:
  RunState& state_;
};

// The report goes to its place only once the run has succeeded; until then it
// waits, complete, beside it.
void PrepareReportFile(RunState& state) {
  if (state.settings.ReportFile.empty()) return;
  state.new_report = PrepareReport(*state.platform.files, state.settings.ReportFile, state.report);
  if (state.new_report == kNoFile) Abort(state, kWriteReportFile);
}

void CommitReportFile(RunState& state) {
  if (state.new_report == kNoFile) return;
  if (state.platform.files->CommitReplacement(kNoFile, state.new_report) != ReplaceStatus::kDone) {
    Abort(state, kWriteReportFile);
  }
  state.new_report = kNoFile;
}

}  // namespace

bool InitRun(RunState& state, const std::vector<std::string>& parameters) {
  if (ParseCommandLine(state, parameters) == CommandLineAction::kShowVersion) {
    state.platform.console->WriteLine(VersionLine());
    return false;
  }
  if (state.settings.ReportFile == kReportToStandardOutput) {
    state.platform.console->UseStandardError();  // standard output is the report's alone
  }
  TakeGameLock(state);
  OpenLog(state);
  FileFailure failure = LoadGameFiles(*state.platform.files, state.settings.Places(), state.game);
  if (failure != kNoFileFailure) Abort(state, failure);
  return true;
}

void VisitPositions(RunState& state) {
  RunSink sink(state);
  auto resolution = std::make_unique<Resolution>(state.game, state.settings.Tow(), sink);
  TowFailure failure = ResolveAllPositions(*resolution);
  if (failure != kNoTowFailure) Abort(state, failure);
}

void SaveShips(RunState& state) {
  FlushLog(state);  // the log names every change before ship.hst has them
  FileFailure failure =
      SaveShipFile(*state.platform.files, state.settings.Places(), state.game.ships);
  if (failure != kNoFileFailure) Abort(state, failure);
}

void SaveAndCloseLog(RunState& state) {
  SaveShips(state);
  if (!CloseLog(state)) Abort(state, kCloseLogFile);
}

int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters) {
  if (!InitRun(state, parameters)) return 0;
  VisitPositions(state);
  PrepareReportFile(state);
  if (!state.settings.DryRun) SaveShips(state);
  // While the log is open, so that a report that cannot be put in place is
  // the log's last word.
  CommitReportFile(state);
  if (!CloseLog(state)) Abort(state, kCloseLogFile);
  return 0;
}
