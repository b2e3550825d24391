#include "run/driver.h"

#include <memory>

#include "files/data_files.h"
#include "run/abort.h"
#include "run/command_line.h"
#include "run/diagnostics.h"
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
    ++state_.decisions;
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
  const PreparedReport report =
      PrepareReport(*state.platform.files, state.settings.ReportFile, state.report);
  if (report.file == kNoFile) {
    Abort(state, kWriteReportFile, ReportFailureReason(report.error, report.names_game_file));
  }
  state.new_report = report.file;
}

void CommitReportFile(RunState& state) {
  if (state.new_report == kNoFile) return;
  FileSystem& files = *state.platform.files;
  if (files.CommitReplacement(kNoFile, state.new_report) != ReplaceStatus::kDone) {
    FileError error = files.FailureOf(state.new_report);
    if (error.path.empty()) error.path = files.FullPath(state.new_report);
    Abort(state, kWriteReportFile, ReportFailureReason(error, false));
  }
  state.new_report = kNoFile;
}

// The whole text of the file at `path`; false, with why in `reason`, where
// it cannot be read or is larger than any report of a run.
bool ReadWholeFile(FileSystem& files, const std::string& path, std::string& text,
                   std::string& reason) {
  constexpr size_t kLargestReport = size_t{64} * 1024 * 1024;
  constexpr size_t kChunkSize = size_t{64} * 1024;
  FileHandle file = files.OpenToRead(path);
  if (file == kNoFile) {
    reason = FileProblemText(files.FailureOf(kNoFile));
    return false;
  }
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
  if (!read) reason = FileProblemText(files.FailureOf(file));
  const bool closed = files.Close(file);
  if (read && !closed) reason = FileProblemText(files.FailureOf(file));
  if (read && closed && text.size() > kLargestReport) {
    reason = "it is larger than any report of a run";
    return false;
  }
  return read && closed;
}

// Takes the run of the report back: every file is read and every check made
// before the log is created or ship.hst is touched, so that an undo that is
// refused changes nothing.
int UndoFromReport(RunState& state) {
  Settings& settings = state.settings;
  TakeGameLock(state);
  FileOutcome loaded =
      LoadGameFiles(*state.platform.files, settings.Places(), state.game, &state.files_read);
  if (loaded.Failed()) Abort(state, loaded.code, FilesFailureReason(loaded, false));
  std::string text;
  std::string unread;
  if (!ReadWholeFile(*state.platform.files, settings.UndoReport, text, unread)) {
    state.platform.console->WriteDiagnostic("skyhaul: undo: " + settings.UndoReport +
                                            ": the report cannot be read: " + unread);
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
    ++state.decisions;
  }
  if (!settings.DryRun) SaveShips(state);
  FinishLog(state);
  if (settings.DryRun) {
    state.platform.console->WriteDiagnostic(DryRunSummary(state.decisions, true, false));
  }
  return 0;
}

}  // namespace

bool InitRun(RunState& state, const std::vector<std::string>& parameters) {
  const CommandLine line = ParseCommandLine(state, parameters);
  Console& console = *state.platform.console;
  switch (line.action) {
    case CommandLineAction::kShowHelp: ShowHelp(console); return false;
    case CommandLineAction::kShowVersion: console.WriteLine(VersionLine()); return false;
    case CommandLineAction::kShowUsage: ShowUsage(state, line.refusal);
    case CommandLineAction::kRun: break;
  }
  WarnOfSwitchLikeDirectories(state, line.directories);
  if (state.settings.ReportFile == kReportToStandardOutput) {
    console.UseStandardError();  // standard output is the report's alone
  }
  state.screen_quiet = state.settings.Quiet;
  if (!state.settings.UndoReport.empty()) return true;
  TakeGameLock(state);
  OpenLog(state);
  const bool reported = !state.settings.ReportFile.empty();
  FileOutcome loaded = LoadGameFiles(*state.platform.files, state.settings.Places(), state.game,
                                     reported ? &state.files_read : nullptr);
  if (loaded.Failed()) Abort(state, loaded.code, FilesFailureReason(loaded, false));
  if (reported) StartReport(state);
  return true;
}

void VisitPositions(RunState& state) {
  RunSink sink(state);
  auto resolution = std::make_unique<Resolution>(state.game, state.settings.Tow(), sink);
  TowFailure failure = ResolveAllPositions(*resolution);
  if (failure != kNoTowFailure) {
    Abort(state, failure, TowFailureReason(failure, resolution->PosX, resolution->PosY));
  }
}

void SaveShips(RunState& state) {
  FlushLog(state);  // the log names every change before ship.hst has them
  FileOutcome saved = SaveShipFile(*state.platform.files, *state.platform.guard,
                                   state.settings.Places(), state.game.ships);
  if (saved.Failed()) Abort(state, saved.code, FilesFailureReason(saved, true));
}

void SaveAndCloseLog(RunState& state) {
  SaveShips(state);
  FinishLog(state);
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
  FinishLog(state);
  if (state.settings.DryRun) {
    state.platform.console->WriteDiagnostic(
        DryRunSummary(state.decisions, false, !state.settings.ReportFile.empty()));
  }
  return 0;
}
