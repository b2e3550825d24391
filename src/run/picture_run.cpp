/*
 * Turns a report's text into an HTML page and puts it on disk in two steps, a write beside its
 * place and then a commit. The handle in file_ joins the steps: Prepare sets it, and Commit and
 * Discard do nothing while it is kNoFile. PrepareForRun stops after the first step, leaving its
 * caller to commit or discard, while WriteFromReport takes both.
 */
#include "run/picture_run.h"

#include "files/exit_codes.h"
#include "run/diagnostics.h"
#include "run/picture.h"
#include "run/report.h"

namespace {

std::string PageFailureReason(const Status& error) {
  if (error.problem == FileProblem::kGameFileName) {
    return "cannot write the page: " + error.path +
           ": a page never takes the name of ship.hst, hullspec.dat, Skyhaul.log or of a run's "
           "temporary file";
  }
  return "cannot write the page: " + FileErrorText(error);
}

}  // namespace

// Writes `page` beside its place; the page waits there to be put in place.
Status PageFile::Prepare(const std::string& path, const std::string& page) {
  // Written as a report is: the same temporary files, streams and refusals.
  const Result<FileHandle> prepared = PrepareReport(platform_, path, page);
  if (!prepared.ok()) return RunFailure(kWritePictureFile, PageFailureReason(prepared.status));
  file_ = prepared.value;
  return {};
}

Status PageFile::PrepareForRun(const std::string& path, const std::string& report_text,
                               int16_t player) {
  const Result<std::string> picture = PictureFromReport(report_text, player);
  if (!picture.ok()) {
    // The run's own report is at fault here, so this counts as a page that cannot be written, not
    // as kReportUnusable, which WriteFromReport gives.
    return RunFailure(kWritePictureFile, "cannot make the page: " + path +
                                             ": the run's own report: " + picture.status.reason);
  }
  return Prepare(path, picture.value);
}

Status PageFile::Commit() {
  if (file_ == kNoFile) return {};
  // The sync comes first, and if it fails the page is not put in its place.
  Status put = platform_.files->Sync(file_);
  if (put.ok()) put = platform_.versions->CommitNewVersion(file_);
  // file_ keeps its handle on failure, so Waiting stays true and Discard can still drop the page.
  if (!put.ok()) return RunFailure(kWritePictureFile, PageFailureReason(put));
  file_ = kNoFile;
  return {};
}

void PageFile::Discard() {
  if (file_ == kNoFile) return;
  platform_.versions->DiscardNewVersion(file_);
  file_ = kNoFile;
}

Status PageFile::WriteFromReport(const std::string& path, const std::string& report_path,
                                 const std::string& report_text, int16_t player) {
  const Result<std::string> picture = PictureFromReport(report_text, player);
  if (!picture.ok()) {
    // Named in full, as every path of a reason is.
    return RunFailure(kReportUnusable,
                      "cannot make the page: " + platform_.names->AbsolutePath(report_path) + ": " +
                          picture.status.reason);
  }
  Status status = Prepare(path, picture.value);
  if (status.ok()) status = Commit();
  return status;
}
