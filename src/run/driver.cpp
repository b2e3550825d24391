#include "run/driver.h"

#include <memory>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "platform/read_pieces.h"
#include "run/abort.h"
#include "run/command_line.h"
#include "run/diagnostics.h"
#include "run/game_lock.h"
#include "run/long_options.h"
#include "run/messages.h"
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

// Every decision becomes a line of the log, and of the report if one is kept.
// The first failure of the log stops it: it keeps the failure and drops
// every decision after it.
class RunSink final : public DecisionSink {
 public:
  RunSink(Log& log, ReportFile* report, int& decisions)
      : log_(log), report_(report), decisions_(decisions) {}
  void Take(const Decision& decision) override {
    if (Stopped() || !log_.WriteLine(decision.text, failure_)) return;
    ++decisions_;
    if (report_ != nullptr) report_->AddDecision(decision);
  }
  bool Stopped() const override { return !failure_.ok(); }
  // The log takes the line alone; only the report reads the rest.
  bool ReadsDetails() const override { return report_ != nullptr; }
  const Status& Failure() const { return failure_; }

 private:
  Log& log_;
  ReportFile* report_;  // null where the run keeps none
  int& decisions_;
  Status failure_;
};

// The report's first line, once the game's files are read, and its new
// file, which takes the text as it grows.
void StartReport(RunState& state) {
  const Settings& settings = state.settings;
  ReportRun run;
  run.started = state.log.Started();
  run.one_engine_tow = settings.OneEngineTow;
  run.tow_cloaked_ships = settings.TowCloakedShips;
  run.break_free_mode = settings.BreakFreeMode;
  run.dry_run = settings.dry_run;
  run.ship_file = state.files_read.ship_path;
  run.hull_file = state.files_read.hull_path;
  run.log_file = state.log.Path();
  run.ship_count = state.game.ships.count;
  // The hash of the file read is made with the saved one, in one pass, once
  // every position is resolved; its digits are filled in then.
  const ShipFileFrame& frame = state.files_read.frame;
  run.ship_file_read = {
      frame.head.size() + state.game.ships.RecordBytes().size() + frame.tail.size(), 0};
  // The page of --picture is made from the whole text.
  state.report.Start(run, !settings.picture_file.empty());
}

// The whole text of the report at `path`; where it cannot be read or is
// larger than any report of a run (kTooLarge), why.
Result<std::string> ReadReportText(const Platform& platform, const std::string& path) {
  constexpr size_t kChunkSize = size_t{64} * 1024;
  Result<std::string> text;
  const Result<FileHandle> opened = platform.text_files->OpenToRead(path);
  if (!opened.ok()) {
    text.status = opened.status;
    return text;
  }
  OpenFiles& files = *platform.files;
  const FileHandle file = opened.value;
  // Read no further than one piece beyond the largest report.
  bool too_large = false;
  const auto piece = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
  const Status read =
      ReadPieces(files, file, std::span<uint8_t>(piece.get(), kChunkSize),
                 [&text, &too_large](std::span<const uint8_t> part) {
                   text.value.append(reinterpret_cast<const char*>(part.data()), part.size());
                   too_large = text.value.size() > kLargestReport;
                   return too_large ? Status(FileProblem::kSystem) : Status{};
                 });
  const Status closed = files.Close(file);
  if (!read.ok() && !too_large) {
    text.status = read;
  } else if (!closed.ok()) {
    text.status = closed;
  } else if (too_large) {
    text.status = Status(FileProblem::kTooLarge);
  }
  return text;
}

// The places passed over for a game file found after them, each a warning;
// with --strict, the first is the failure of a file that opens nowhere.
Status TellPassedOver(Console& console, bool strict, const std::vector<PassedOver>& passed) {
  for (const PassedOver& place : passed) {
    const std::string name(place.name);
    if (strict) {
      return RunFailure(place.name == kShipFileName ? kOpenShipFile : kOpenHullFile,
                        "cannot open " + name + ": " + FileErrorText(place.why) +
                            "; --strict refuses to take the next one found, " + place.taken);
    }
    console.WriteDiagnostic(std::string(kDiagnosticPrefix) + "warning: " + name + " passed over: " +
                            FileErrorText(place.why) + "; the run takes " + place.taken);
  }
  return {};
}

// Loads the game's files, telling of the places passed over.
Status LoadGame(RunState& state, GameFileFacts* facts, bool ships_alone = false) {
  std::vector<PassedOver> passed;
  GameFiles& game_files = *state.platform.game_files;
  OpenFiles& files = *state.platform.files;
  const Status loaded = ships_alone ? LoadShipFile(game_files, files, state.settings.Places(),
                                                   state.game.ships, facts, &passed)
                                    : LoadGameFiles(game_files, files, state.settings.Places(),
                                                    state.game, facts, &passed);
  if (!loaded.ok()) return RunFailure(loaded.code, FilesFailureReason(loaded, false));
  return TellPassedOver(*state.platform.console, state.settings.strict, passed);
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
Status UndoFromReport(RunState& state, bool directories_given) {
  Settings& settings = state.settings;
  // The report, once read; read at most once.
  Result<std::string> text;
  bool read = false;
  auto read_report = [&state, &settings, &text, &read]() {
    if (!read) text = ReadReportText(state.platform, settings.undo_report);
    read = true;
    return text.ok();
  };
  // Named in full, as every path of a reason is.
  const std::string report = state.platform.names->AbsolutePath(settings.undo_report);
  auto refused_unread = [&report, &text]() -> Status {
    return RunFailure(kUndoRefused, "undo: " + report + ": the report cannot be read: " +
                                        FileProblemText(text.status));
  };
  if (!directories_given) {
    if (!read_report()) return refused_unread();
    TakeGameFromReport(settings, PlacesOfReport(text.value));
  }
  Status status = TakeGameLock(state.platform, settings.typed_match_dir, state.log.Quiet());
  if (!status.ok()) return status;
  // Only ship.hst is read: an undo takes nothing from hullspec.dat.
  status = LoadGame(state, &state.files_read, /*ships_alone=*/true);
  if (status.code == kOpenShipFile) {
    // Where the game was, as the report says, if it can be read.
    const std::string named = read_report() ? PlacesOfReport(text.value).ship_file : std::string();
    if (!named.empty()) status.reason += "; the report names " + named;
    return status;
  }
  if (!status.ok()) return status;
  if (!read_report()) return refused_unread();
  const Result<std::vector<int16_t>> undo = UndoRun(text.value, state.files_read, state.game.ships);
  if (!undo.ok()) {
    return RunFailure(undo.status.code, "undo: " + report + ": " + undo.status.reason);
  }
  status = state.log.Open(settings.typed_match_dir, settings.dry_run, *state.platform.clock);
  // A ship is said to be restored once ship.hst is saved: an undo whose save
  // fails has its log and screen end with the failure alone.
  if (status.ok() && !settings.dry_run) status = SaveShips(state);
  for (size_t i = 0; i < undo.value.size() && status.ok(); ++i) {
    status = state.log.WriteLine("Ship " + IntToText(undo.value[i], 0) +
                                 " restored as it was before the run.");
    ++state.decisions;
  }
  if (status.ok()) status = state.log.Close();
  if (!status.ok()) return status;
  if (settings.dry_run) {
    state.platform.console->WriteDiagnostic(DryRunSummary(state.decisions, true, false));
  }
  return {};
}

// The page of --from-report, from that report alone: no game file, log or
// lock is touched.
Status PictureOfReport(const Platform& platform, PageFile& page, const Settings& settings) {
  const std::string& path = settings.from_report;
  const Result<std::string> text = ReadReportText(platform, path);
  if (!text.ok()) {
    return RunFailure(kReportUnusable,
                      "cannot make the page: " + platform.names->AbsolutePath(path) +
                          ": the report cannot be read: " + FileProblemText(text.status));
  }
  return page.WriteFromReport(settings.picture_file, path, text.value, settings.player);
}

// Resolves every map position once, each decision a log line; the first
// failure of the log or of the resolution's checks.
Status VisitPositions(RunState& state) {
  RunSink sink(state.log, Reported(state.settings) ? &state.report : nullptr, state.decisions);
  auto resolution = std::make_unique<Resolution>(state.game, state.settings.Tow(), sink);
  const Status failure = ResolveAllPositions(*resolution);
  if (sink.Stopped()) return sink.Failure();
  if (!failure.ok()) {
    return RunFailure(failure.code, TowFailureReason(failure, resolution->x, resolution->y));
  }
  return {};
}

// Takes the game's lock, opens the log, loads the game files and starts the
// report. With --strict the files are loaded first, so that a run refused
// for them writes nothing, the log neither.
Status StartRun(RunState& state) {
  const Settings& settings = state.settings;
  Status status = TakeGameLock(state.platform, settings.typed_match_dir, state.log.Quiet());
  if (!status.ok()) return status;
  const bool strict = settings.strict;
  Clock& clock = *state.platform.clock;
  if (!strict) status = state.log.Open(settings.typed_match_dir, settings.dry_run, clock);
  if (!status.ok()) return status;
  const bool reported = Reported(settings);
  // ship.hst's head and tail are kept for the save, which writes them as
  // read; the paths only for a report.
  state.files_read.paths = reported;
  status = LoadGame(state, &state.files_read);
  if (status.ok() && strict)
    status = state.log.Open(settings.typed_match_dir, settings.dry_run, clock);
  // Named by the time the log tells, once the game is locked, so that no
  // other run of the game takes the name meanwhile; a run of another game
  // that does leaves the report the next suffix as it is put in place.
  if (status.ok() && !settings.report_dir.empty()) {
    status = state.report.NameInDirectory(settings.report_dir, state.log.Started());
  }
  if (!status.ok()) return status;
  if (reported) StartReport(state);
  return {};
}

// The warnings of the command line, each on standard error; with --strict,
// the first refuses it.
Status CheckDirectories(RunState& state, const CommandLine& line) {
  FileNames& names = *state.platform.names;
  std::vector<std::string> warnings = SwitchLikeDirectories(names, line.directories);
  // Only a game directory given can have been swapped with the match directory.
  std::string swapped =
      line.directory_count >= 2 ? SwappedDirectories(names, state.settings) : std::string();
  if (!swapped.empty()) warnings.push_back(std::move(swapped));
  if (warnings.empty()) return {};
  Console& console = *state.platform.console;
  if (state.settings.strict) {
    return ShowUsage(console, CommandLineRefusal("--strict: " + warnings.front()));
  }
  for (const std::string& warning : warnings) {
    console.WriteDiagnostic(std::string(kDiagnosticPrefix) + "warning: " + warning);
  }
  return {};
}

// The run the command line asks for, up to its first failure. A dry run
// writes neither ship.hst nor the log; a report is put in place just before
// ship.hst changes, or once every position is resolved in a dry run.
Status RunAskedFor(RunState& state, const CommandLine& line) {
  const Settings& settings = state.settings;
  if (settings.report_file == kReportToStandardOutput ||
      settings.picture_file == kReportToStandardOutput) {
    state.platform.console->UseStandardError();  // standard output is the report's alone
  }
  Status checked = CheckDirectories(state, line);
  if (!checked.ok()) return checked;
  state.log.SetQuiet(settings.quiet);
  if (!settings.undo_report.empty()) return UndoFromReport(state, line.directory_count > 0);
  if (!settings.from_report.empty()) return PictureOfReport(state.platform, state.page, settings);
  if (!settings.report_file.empty()) state.report.GoTo(settings.report_file);
  Status status = StartRun(state);
  if (status.ok()) status = VisitPositions(state);
  if (status.ok() && Reported(settings)) {
    status = state.report.Prepare(state.files_read.frame, state.game.ships, settings.dry_run);
  }
  if (status.ok() && !settings.picture_file.empty()) {
    status = state.page.PrepareForRun(settings.picture_file, state.report.Text(), settings.player);
  }
  // The report and the page go in place while the log is open, so that one
  // that cannot be put there is the log's last word; in a real run the save
  // puts them there before ship.hst changes.
  if (status.ok() && settings.dry_run) status = state.page.Commit();
  if (status.ok()) status = settings.dry_run ? state.report.Commit() : SaveShips(state);
  if (status.ok()) status = state.log.Close();
  if (!status.ok()) return status;
  if (settings.dry_run) {
    state.platform.console->WriteDiagnostic(DryRunSummary(
        state.decisions, false, !state.report.Path().empty(), !settings.picture_file.empty()));
  }
  return {};
}

}  // namespace

int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters) {
  const CommandLine line = ParseCommandLine(state.settings, *state.platform.names, parameters);
  Console& console = *state.platform.console;
  switch (line.action) {
    case CommandLineAction::kShowHelp: ShowHelp(console); return 0;
    case CommandLineAction::kShowVersion:
      console.WriteLine(VersionLine());
      for (std::string_view notice : kVersionNotice) console.WriteLine(notice);
      return 0;
    case CommandLineAction::kShowUsage: return Abort(state, ShowUsage(console, line.refusal));
    case CommandLineAction::kRun: break;
  }
  Status status = RunAskedFor(state, line);
  return status.ok() ? 0 : Abort(state, std::move(status));
}
