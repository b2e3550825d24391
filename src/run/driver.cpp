#include "run/driver.h"

#include <memory>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "run/abort.h"
#include "run/command_line.h"
#include "run/diagnostics.h"
#include "run/game_lock.h"
#include "run/log.h"
#include "run/messages.h"
#include "run/picture_run.h"
#include "run/report.h"
#include "run/report_name.h"
#include "run/save.h"
#include "run/undo.h"
#include "run/undo_places.h"
#include "tow/resolve.h"

namespace {

// Whether the run gathers its report: for --report and --report-dir, and
// for the page of --picture, which is made from it.
bool Reported(const Settings& settings) {
  return !settings.report_file.empty() || !settings.report_dir.empty() ||
         !settings.picture_file.empty();
}

// The report's text so far goes to its file, and the text is dropped unless
// it is to be kept (for the page of --picture). The first failure is kept
// for the moment the report would be put in place, so that the run fails
// where it would have with the whole text at once.
void WriteReportPiece(RunState& state, bool keep = false) {
  FileSystem& files = *state.platform.files;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(state.report.data()),
                                       state.report.size());
  if (!state.report_failed && state.new_report != kNoFile &&
      files.Write(state.new_report, bytes) != static_cast<int64_t>(bytes.size())) {
    state.report_failed = true;
    state.report_error = files.FailureOf(state.new_report);
    if (state.report_error.path.empty()) state.report_error.path = files.FullPath(state.new_report);
    files.DiscardReplacement(state.new_report);
    state.new_report = kNoFile;
  }
  if (keep) return;
  state.report_written += bytes.size();
  state.report.clear();
}

// Every decision becomes a line of the log, and of the report if one is kept.
// The first failure of the log stops it: it keeps the failure and drops
// every decision after it.
class RunSink final : public DecisionSink {
 public:
  explicit RunSink(RunState& state) : state_(state) {}
  void Take(const Decision& decision) override {
    if (Stopped()) return;
    failure_ = WriteLogLine(state_, decision.text);
    if (Stopped()) return;
    ++state_.decisions;
    if (Reported(state_.settings)) {
      AppendReportLine(state_.report, decision);
      // The page of --picture is made from the whole text.
      if (state_.report.size() >= kReportPieceSize && state_.settings.picture_file.empty()) {
        WriteReportPiece(state_);
      }
      ++state_.report_decisions;
      for (const FieldChange& change : decision.changes) {
        state_.report_changes.push_back({change.ship, change.field, change.before});
      }
    }
  }
  bool Stopped() const override { return failure_.Failed(); }
  const RunStatus& Failure() const { return failure_; }

 private:
  RunState& state_;
  RunStatus failure_;
};

// The report's first line, once the game's files are read, and its new
// file, which takes the text as it grows.
void StartReport(RunState& state) {
  const Settings& settings = state.settings;
  ReportRun run;
  run.started = state.started;
  run.one_engine_tow = settings.OneEngineTow;
  run.tow_cloaked_ships = settings.TowCloakedShips;
  run.break_free_mode = settings.BreakFreeMode;
  run.dry_run = settings.dry_run;
  run.ship_file = state.files_read.ship_path;
  run.hull_file = state.files_read.hull_path;
  if (state.log != kNoFile) run.log_file = state.platform.files->FullPath(state.log);
  run.ship_count = state.game.ships.count;
  // The hash of the file read is made with the saved one, in one pass, once
  // every position is resolved; its digits are filled in then.
  const ShipFileFrame& frame = state.files_read.frame;
  run.ship_file_read = {
      frame.head.size() + state.game.ships.RecordBytes().size() + frame.tail.size(), 0};
  state.report.clear();
  state.report.reserve(kReportPieceSize + kReportPieceSize / 4);
  state.report += ReportRunRecord(run);
  state.report_read_hash_at = state.report.size() - kRunRecordHashEnd;
  if (settings.report_file.empty()) return;  // gathered for the page alone
  const PreparedReport report = OpenReport(*state.platform.files, settings.report_file);
  state.new_report = report.file;
  if (report.file == kNoFile) {
    state.report_failed = true;
    state.report_error = report.error;
    state.report_names_game_file = report.names_game_file;
  }
}

// The report, complete, waits beside its place until the save puts it there
// before ship.hst changes. Its last line tells the file the save is to make:
// ship.hst's own head and tail around the new records.
RunStatus PrepareReportFile(RunState& state) {
  if (!Reported(state.settings)) return {};
  FileSystem& files = *state.platform.files;
  // A dry run saves nothing, so only the file read is hashed.
  ReadAndSaved prints;
  if (state.settings.dry_run) {
    prints.read = ReadFingerprintOf(state.files_read.frame, state.game.ships, state.report_changes);
  } else {
    prints = FingerprintsOf(state.files_read.frame, state.game.ships, state.report_changes);
  }
  const std::string read = HashText(prints.read.hash);
  state.report +=
      ReportEndRecord(state.report_decisions, state.settings.dry_run ? nullptr : &prints.saved);
  const bool written = state.report_read_hash_at < state.report_written;
  if (!written) {
    state.report.replace(static_cast<size_t>(state.report_read_hash_at - state.report_written),
                         read.size(), read);
  }
  if (state.settings.report_file.empty()) return {};
  WriteReportPiece(state, !state.settings.picture_file.empty());
  if (written && !state.report_failed &&
      !files.WriteAt(state.new_report, state.report_read_hash_at,
                     std::span(reinterpret_cast<const uint8_t*>(read.data()), read.size()))) {
    state.report_failed = true;
    state.report_error = files.FailureOf(state.new_report);
    if (state.report_error.path.empty()) state.report_error.path = files.FullPath(state.new_report);
    files.DiscardReplacement(state.new_report);
    state.new_report = kNoFile;
  }
  if (state.report_failed) {
    return {kWriteReportFile,
            ReportFailureReason(state.report_error, state.report_names_game_file)};
  }
  // Its flush waits for the moment it is put in place, its writing begun
  // meanwhile.
  files.StartWriteBack(state.new_report);
  return {};
}

// The whole text of the file at `path`; false, with why in `reason`, where
// it cannot be read or is larger than any report of a run.
bool ReadWholeFile(FileSystem& files, const std::string& path, std::string& text,
                   std::string& reason) {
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

// The places passed over for a game file found after them, each a warning;
// with --strict, the first is the failure of a file that opens nowhere.
RunStatus TellPassedOver(RunState& state, const std::vector<PassedOver>& passed) {
  for (const PassedOver& place : passed) {
    const std::string name(place.name);
    if (state.settings.strict) {
      return {place.name == kShipFileName ? kOpenShipFile : kOpenHullFile,
              "cannot open " + name + ": " + FileErrorText(place.why) +
                  "; --strict refuses to take the next one found, " + place.taken};
    }
    state.platform.console->WriteDiagnostic(std::string(kDiagnosticPrefix) + "warning: " + name +
                                            " passed over: " + FileErrorText(place.why) +
                                            "; the run takes " + place.taken);
  }
  return {};
}

// Loads the game's files, telling of the places passed over.
RunStatus LoadGame(RunState& state, GameFileFacts* facts, bool ships_alone = false) {
  std::vector<PassedOver> passed;
  FileOutcome loaded = ships_alone ? LoadShipFile(*state.platform.files, state.settings.Places(),
                                                  state.game.ships, facts, &passed)
                                   : LoadGameFiles(*state.platform.files, state.settings.Places(),
                                                   state.game, facts, &passed);
  if (loaded.Failed()) return {loaded.code, FilesFailureReason(loaded, false)};
  return TellPassedOver(state, passed);
}

// An undo given no directory takes the game from its report: the log's
// directory is the match directory, and the game directory the other one of
// those that held ship.hst and hullspec.dat, so that both are found as that
// run found them, from wherever the undo runs. A report that names no such
// places leaves the directories as they are, for the undo to refuse it.
void TakeGameFromReport(Settings& settings, const ReportedPlaces& places) {
  if (places.ship_file.empty() || places.log_file.empty()) return;
  settings.typed_match_dir = DirectoryPartOf(places.log_file);
  settings.typed_game_dir = DirectoryPartOf(places.ship_file);
  if (settings.typed_game_dir == settings.typed_match_dir && !places.hull_file.empty()) {
    settings.typed_game_dir = DirectoryPartOf(places.hull_file);
  }
}

// Takes the run of the report back: every file is read and every check made
// before the log is created or ship.hst is touched, so that an undo that is
// refused changes nothing. Given no directory, the report is read first, for
// the game it names.
RunStatus UndoFromReport(RunState& state, bool directories_given) {
  Settings& settings = state.settings;
  std::string text;
  std::string unread;
  bool read = false;
  // Named in full, as every path of a reason is.
  const std::string report = state.platform.files->AbsolutePath(settings.undo_report);
  auto refused_unread = [&report, &unread]() -> RunStatus {
    return {kUndoRefused, "undo: " + report + ": the report cannot be read: " + unread};
  };
  if (!directories_given) {
    read = ReadWholeFile(*state.platform.files, settings.undo_report, text, unread);
    if (!read) return refused_unread();
    TakeGameFromReport(settings, PlacesOfReport(text));
  }
  RunStatus status = TakeGameLock(state);
  if (status.Failed()) return status;
  // Only ship.hst is read: an undo takes nothing from hullspec.dat.
  status = LoadGame(state, &state.files_read, /*ships_alone=*/true);
  if (status.code == kOpenShipFile) {
    // Where the game was, as the report says, if it can be read.
    if (!read) read = ReadWholeFile(*state.platform.files, settings.undo_report, text, unread);
    const std::string named = read ? PlacesOfReport(text).ship_file : std::string();
    if (!named.empty()) status.reason += "; the report names " + named;
    return status;
  }
  if (status.Failed()) return status;
  if (!read && !ReadWholeFile(*state.platform.files, settings.undo_report, text, unread)) {
    return refused_unread();
  }
  UndoOutcome undo = UndoRun(text, state.files_read, state.game.ships);
  if (!undo.done) return {kUndoRefused, "undo: " + report + ": " + undo.refusal};
  status = OpenLog(state);
  // A ship is said to be restored once ship.hst is saved: an undo whose save
  // fails has its log and screen end with the failure alone.
  if (!status.Failed() && !settings.dry_run) status = SaveShips(state);
  for (size_t i = 0; i < undo.ships.size() && !status.Failed(); ++i) {
    status = WriteLogLine(
        state, "Ship " + IntToText(undo.ships[i], 0) + " restored as it was before the run.");
    ++state.decisions;
  }
  if (!status.Failed()) status = FinishLog(state);
  if (status.Failed()) return status;
  if (settings.dry_run) {
    state.platform.console->WriteDiagnostic(DryRunSummary(state.decisions, true, false));
  }
  return {};
}

// The page of --from-report, from that report alone: no game file, log or
// lock is touched.
RunStatus PictureOfReport(RunState& state) {
  const std::string& path = state.settings.from_report;
  std::string text;
  std::string unread;
  if (!ReadWholeFile(*state.platform.files, path, text, unread)) {
    return {kReportUnusable, "cannot make the page: " + state.platform.files->AbsolutePath(path) +
                                 ": the report cannot be read: " + unread};
  }
  return WritePictureOfReport(state, text);
}

// Resolves every map position once, each decision a log line; the first
// failure of the log or of the resolution's checks.
RunStatus VisitPositions(RunState& state) {
  RunSink sink(state);
  auto resolution = std::make_unique<Resolution>(state.game, state.settings.Tow(), sink);
  const TowFailure failure = ResolveAllPositions(*resolution);
  if (sink.Stopped()) return sink.Failure();
  if (failure != kNoTowFailure) {
    return {failure, TowFailureReason(failure, resolution->x, resolution->y)};
  }
  return {};
}

// Takes the game's lock, opens the log, loads the game files and starts the
// report. With --strict the files are loaded first, so that a run refused
// for them writes nothing, the log neither.
RunStatus StartRun(RunState& state) {
  RunStatus status = TakeGameLock(state);
  if (status.Failed()) return status;
  const Settings& settings = state.settings;
  const bool strict = settings.strict;
  if (!strict) status = OpenLog(state);
  if (status.Failed()) return status;
  const bool reported = Reported(settings);
  status = LoadGame(state, reported ? &state.files_read : nullptr);
  if (!status.Failed() && strict) status = OpenLog(state);
  // Named by the time the log tells, once the game is locked, so that no
  // other run of the game takes the name meanwhile; a run of another game
  // that does leaves the report the next suffix as it is put in place.
  if (!status.Failed() && !settings.report_dir.empty()) status = NameReportInDirectory(state);
  if (status.Failed()) return status;
  if (reported) StartReport(state);
  return {};
}

// The warnings of the command line, each on standard error; with --strict,
// the first refuses it.
RunStatus CheckDirectories(RunState& state, const CommandLine& line) {
  std::vector<std::string> warnings =
      SwitchLikeDirectories(*state.platform.files, line.directories);
  // Only a game directory given can have been swapped with the match directory.
  std::string swapped = line.directory_count >= 2
                            ? SwappedDirectories(*state.platform.files, state.settings)
                            : std::string();
  if (!swapped.empty()) warnings.push_back(std::move(swapped));
  if (warnings.empty()) return {};
  Console& console = *state.platform.console;
  if (state.settings.strict) return ShowUsage(console, "--strict: " + warnings.front());
  for (const std::string& warning : warnings) {
    console.WriteDiagnostic(std::string(kDiagnosticPrefix) + "warning: " + warning);
  }
  return {};
}

// The run the command line asks for, up to its first failure. A dry run
// writes neither ship.hst nor the log; a report is put in place just before
// ship.hst changes, or once every position is resolved in a dry run.
RunStatus Run(RunState& state, const CommandLine& line) {
  const Settings& settings = state.settings;
  if (settings.report_file == kReportToStandardOutput ||
      settings.picture_file == kReportToStandardOutput) {
    state.platform.console->UseStandardError();  // standard output is the report's alone
  }
  RunStatus checked = CheckDirectories(state, line);
  if (checked.Failed()) return checked;
  state.screen_quiet = settings.quiet;
  if (!settings.undo_report.empty()) return UndoFromReport(state, line.directory_count > 0);
  if (!settings.from_report.empty()) return PictureOfReport(state);
  RunStatus status = StartRun(state);
  if (!status.Failed()) status = VisitPositions(state);
  if (!status.Failed()) status = PrepareReportFile(state);
  if (!status.Failed()) status = PreparePictureFile(state);
  // The report and the page go in place while the log is open, so that one
  // that cannot be put there is the log's last word; in a real run the save
  // puts them there before ship.hst changes.
  if (!status.Failed() && settings.dry_run) status = CommitPictureFile(state);
  if (!status.Failed()) status = settings.dry_run ? CommitReportFile(state) : SaveShips(state);
  if (!status.Failed()) status = FinishLog(state);
  if (status.Failed()) return status;
  if (settings.dry_run) {
    state.platform.console->WriteDiagnostic(DryRunSummary(
        state.decisions, false, !settings.report_file.empty(), !settings.picture_file.empty()));
  }
  return {};
}

}  // namespace

int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters) {
  const CommandLine line = ParseCommandLine(state.settings, *state.platform.files, parameters);
  Console& console = *state.platform.console;
  switch (line.action) {
    case CommandLineAction::kShowHelp: ShowHelp(console); return 0;
    case CommandLineAction::kShowVersion:
      console.WriteLine(VersionLine());
      for (std::string_view notice : kVersionNotice) console.WriteLine(notice);
      return 0;
    case CommandLineAction::kShowUsage:
      return Abort(state, ShowUsage(console, line.refusal.reason));
    case CommandLineAction::kRun: break;
  }
  RunStatus status = Run(state, line);
  return status.Failed() ? Abort(state, std::move(status)) : 0;
}
