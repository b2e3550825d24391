#include "run/save.h"

#include <utility>

#include "files/data_files.h"
#include "run/diagnostics.h"

namespace {

// The report is the record that takes the run back, so it is in its place
// before the first byte of ship.hst's new version can be seen there: a crash
// or a kill at any moment leaves either the old ship.hst or a report that
// restores it. Once the report's rename starts, nothing but a kill ends the
// run until ship.hst is saved.
class ReportFirst final : public BeforeShipFileChange {
 public:
  ReportFirst(RewriteGuard& guard, PageFile& page, ReportFile& report)
      : guard_(guard), page_(page), report_(report) {}
  ~ReportFirst() override {
    if (held_) guard_.EndRewriteInPlace();
  }
  ReportFirst(const ReportFirst&) = delete;
  ReportFirst& operator=(const ReportFirst&) = delete;

  bool Ready() override {
    guard_.BeginRewriteInPlace();
    held_ = true;
    // The page first: where it and the report are one file under two
    // spellings, the report is the one left there.
    status_ = page_.Commit();
    if (status_.ok()) status_ = report_.Commit();
    return status_.ok();
  }
  Status& Failure() { return status_; }

 private:
  RewriteGuard& guard_;
  PageFile& page_;
  ReportFile& report_;
  bool held_ = false;
  Status status_;
};

}  // namespace

Status SaveShips(RunState& state) {
  Status flushed = state.log.Flush();  // the log names every change before ship.hst has them
  if (!flushed.ok()) return flushed;
  RewriteGuard& guard = *state.platform.guard;
  ReportFirst report(guard, state.page, state.report);
  // ship.hst's head and tail are saved as the load read them.
  const Status saved = SaveShipFile(
      *state.platform.game_files, *state.platform.files, guard, state.settings.Places(),
      state.game.ships, state.report.Waiting() || state.page.Waiting() ? &report : nullptr,
      state.files_read.framed ? &state.files_read.frame : nullptr);
  if (saved.problem == FileProblem::kHeldBack) return std::move(report.Failure());
  if (!saved.ok()) return RunFailure(saved.code, FilesFailureReason(saved, true));
  return {};
}
