#include "run/save.h"

#include "files/data_files.h"
#include "run/diagnostics.h"
#include "run/log.h"
#include "run/picture_run.h"
#include "run/report_name.h"

namespace {

// The report is the record that takes the run back, so it is in its place
// before the first byte of ship.hst's new version can be seen there: a crash
// or a kill at any moment leaves either the old ship.hst or a report that
// restores it. Once the report's rename starts, nothing but a kill ends the
// run until ship.hst is saved.
class ReportFirst final : public BeforeShipFileChange {
 public:
  explicit ReportFirst(RunState& state) : state_(state) {}
  ~ReportFirst() override {
    if (held_) state_.platform.guard->EndRewriteInPlace();
  }
  ReportFirst(const ReportFirst&) = delete;
  ReportFirst& operator=(const ReportFirst&) = delete;

  bool Ready() override {
    state_.platform.guard->BeginRewriteInPlace();
    held_ = true;
    // The page first: where it and the report are one file under two
    // spellings, the report is the one left there.
    status_ = CommitPictureFile(state_);
    if (!status_.Failed()) status_ = CommitReportFile(state_);
    return !status_.Failed();
  }
  RunStatus& Status() { return status_; }

 private:
  RunState& state_;
  bool held_ = false;
  RunStatus status_;
};

}  // namespace

RunStatus SaveShips(RunState& state) {
  RunStatus flushed = FlushLog(state);  // the log names every change before ship.hst has them
  if (flushed.Failed()) return flushed;
  ReportFirst report(state);
  // A run that read ship.hst's frame for its report saves it as read.
  const Status saved = SaveShipFile(
      *state.platform.files, *state.platform.guard, state.settings.Places(), state.game.ships,
      state.new_report != kNoFile || state.new_picture != kNoFile ? &report : nullptr,
      state.files_read.ship_path.empty() ? nullptr : &state.files_read.frame);
  if (saved.problem == FileProblem::kHeldBack) return std::move(report.Status());
  if (!saved.ok()) return {saved.code, FilesFailureReason(saved, true)};
  return {};
}

RunStatus CommitReportFile(RunState& state) {
  if (state.new_report == kNoFile) return {};
  FileSystem& files = *state.platform.files;
  // A report of --report-dir takes the place of nothing.
  const ReplaceStatus put = !files.Sync(state.new_report) ? ReplaceStatus::kFailed
                            : state.settings.report_dir.empty()
                                ? files.CommitReplacement(kNoFile, state.new_report)
                                : CommitReportUnderFreeName(state);
  if (put == ReplaceStatus::kTaken) return {kWriteReportFile, EveryReportNameTaken(state)};
  if (put != ReplaceStatus::kDone) {
    FileError error = files.FailureOf(state.new_report);
    if (error.path.empty()) error.path = files.FullPath(state.new_report);
    return {kWriteReportFile, ReportFailureReason(error, false)};
  }
  state.new_report = kNoFile;
  return {};
}
