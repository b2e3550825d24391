#include "run/picture_run.h"

#include "run/diagnostics.h"
#include "run/picture.h"
#include "run/report.h"

namespace {

std::string PageFailureReason(const FileError& error, bool names_game_file) {
  if (names_game_file) {
    return "cannot write the page: " + error.path +
           ": a page never takes the name of ship.hst, hullspec.dat, Skyhaul.log or of a run's "
           "temporary file";
  }
  return "cannot write the page: " + FileErrorText(error);
}

// Writes `page` beside its place; the page waits there to be put in place.
RunStatus PreparePage(RunState& state, const std::string& page) {
  // Written as a report is: the same temporary files, streams and refusals.
  const PreparedReport prepared = PrepareReport(state.platform, state.settings.picture_file, page);
  if (prepared.file == kNoFile) {
    return {kWritePictureFile, PageFailureReason(prepared.error, prepared.names_game_file)};
  }
  state.new_picture = prepared.file;
  return {};
}

}  // namespace

RunStatus PreparePictureFile(RunState& state) {
  if (state.settings.picture_file.empty()) return {};
  const PictureOutcome picture = PictureFromReport(state.report, state.settings.player);
  if (!picture.made) {
    return {kWritePictureFile, "cannot make the page: " + state.settings.picture_file +
                                   ": the run's own report: " + picture.refusal};
  }
  return PreparePage(state, picture.page);
}

RunStatus CommitPictureFile(RunState& state) {
  if (state.new_picture == kNoFile) return {};
  Status put = state.platform.files->Sync(state.new_picture);
  if (put.ok()) put = state.platform.versions->CommitNewVersion(state.new_picture);
  if (!put.ok()) return {kWritePictureFile, PageFailureReason(put, false)};
  state.new_picture = kNoFile;
  return {};
}

RunStatus WritePictureOfReport(RunState& state, const std::string& report_text) {
  const PictureOutcome picture = PictureFromReport(report_text, state.settings.player);
  if (!picture.made) {
    // Named in full, as every path of a reason is.
    return {kReportUnusable, "cannot make the page: " +
                                 state.platform.names->AbsolutePath(state.settings.from_report) +
                                 ": " + picture.refusal};
  }
  RunStatus status = PreparePage(state, picture.page);
  if (!status.Failed()) status = CommitPictureFile(state);
  return status;
}
