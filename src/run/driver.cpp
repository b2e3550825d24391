#include "run/driver.h"

#include <memory>

#include "files/data_files.h"
#include "run/abort.h"
#include "run/command_line.h"
#include "run/game_lock.h"
#include "run/log.h"
#include "run/messages.h"
#include "run/report.h"
#include "run/undo.h"
#include "tow/resolve.h"

namespace {

// Every decision becomes a line of the log, and of the report if one is kept.
class RunSink final : public DecisionSink {
 public:
  explicit RunSink(RunState& state) : state_(state) {}
  void Take(const Decision& decision) override {
    WriteLogLine(state_, decision.text);
    if (!state_.settings.ReportFile.empty()) {
      state_.report += ReportLine(decision);
      ++state_.report_decisions;
    }
  }

 private:
  RunState& state_;
};

// The report's first line, once the game's files are read.
void StartReport(RunState& state) {
  const Settings& settings = state.settings;
  ReportRun run;
  run.one_engine_tow = settings.OneEngineTow;
  run.tow_cloaked_ships = settings.TowCloakedShips;
  run.break_free_mode = settings.BreakFreeMode;
  run.dry_run = settings.DryRun;
  run.ship_file = state.files_read.ship_path;
  run.hull_file = state.files_read.hull_path;
  if (state.log != kNoFile) run.log_file = state.platform.files->FullPath(state.log);
  run.ship_count = state.game.ships.count;
  run.ship_file_read = FingerprintOf(state.files_read.frame, state.game.ships);
  state.report = ReportRunRecord(run);
}

// The report goes to its place only once the run has succeeded; until then it
// waits, complete, beside it. Its last line tells the file the save is to
// make: ship.hst's own head and tail around the new records.
void PrepareReportFile(RunState& state) {
  if (state.settings.ReportFile.empty()) return;
  const Fingerprint saved = FingerprintOf(state.files_read.frame, state.game.ships);
  state.report += ReportEndRecord(state.report_decisions, state.settings.DryRun ? nullptr : &saved);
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

// The whole text of the file at `path`; false where it cannot be read or is
// larger than any report of a run.
bool ReadWholeFile(FileSystem& files, const std::string& path, std::string& text) {
  constexpr size_t kLargestReport = size_t{64} * 1024 * 1024;
  constexpr size_t kChunkSize = size_t{64} * 1024;
  FileHandle file = files.OpenToRead(path);
  if (file == kNoFile) return false;
  bool read = true;
  text.clear();
  while (read && text.size() <= kLargestReport) {
    const size_t had = text.size();
    text.resize(had + kChunkSize);
    const int64_t got = files.Read(
        file, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data() + had), kChunkSize));
    read = got >= 0;
    text.resize(had + static_cast<size_t>(got < 0 ? 0 : got));
    if (got < static_cast<int64_t>(kChunkSize)) break;
  }
  return files.Close(file) && read && text.size() <= kLargestReport;
}

// Takes the run of the report back: every file is read and every check made
// before the log is created or ship.hst is touched, so that an undo that is
// refused changes nothing.
int UndoFromReport(RunState& state) {
  Settings& settings = state.settings;
  TakeGameLock(state);
  FileFailure failure =
      LoadGameFiles(*state.platform.files, settings.Places(), state.game, &state.files_read);
  if (failure != kNoFileFailure) Abort(state, failure);
  std::string text;
  if (!ReadWholeFile(*state.platform.files, settings.UndoReport, text)) {
    state.platform.console->WriteDiagnostic("skyhaul: undo: " + settings.UndoReport +
                                            ": the report cannot be read");
    Abort(state, kUndoRefused);
  }
  UndoOutcome undo = UndoRun(text, state.files_read, state.game.ships);
  if (!undo.done) {
    state.platform.console->WriteDiagnostic("skyhaul: undo: " + settings.UndoReport + ": " +
                                            undo.refusal);
    Abort(state, kUndoRefused);
  }
  OpenLog(state);
  for (int16_t ship : undo.ships) {
    WriteLogLine(state, "Ship " + IntToText(ship, 0) + " restored as it was before the run.");
  }
  if (!settings.DryRun) SaveShips(state);
  if (!CloseLog(state)) Abort(state, kCloseLogFile);
  return 0;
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
  if (!state.settings.UndoReport.empty()) return true;
  TakeGameLock(state);
  OpenLog(state);
  const bool reported = !state.settings.ReportFile.empty();
  FileFailure failure = LoadGameFiles(*state.platform.files, state.settings.Places(), state.game,
                                      reported ? &state.files_read : nullptr);
  if (failure != kNoFileFailure) Abort(state, failure);
  if (reported) StartReport(state);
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
  if (!state.settings.UndoReport.empty()) return UndoFromReport(state);
  VisitPositions(state);
  PrepareReportFile(state);
  if (!state.settings.DryRun) SaveShips(state);
  // While the log is open, so that a report that cannot be put in place is
  // the log's last word.
  CommitReportFile(state);
  if (!CloseLog(state)) Abort(state, kCloseLogFile);
  return 0;
}
