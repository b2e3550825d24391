#include "run/report_file.h"

#include <algorithm>
#include <span>
#include <utility>

#include "files/exit_codes.h"
#include "run/diagnostics.h"

Status ReportFile::NameInDirectory(const std::string& dir, const LocalDateTime& started) {
  Result<ReportName> named = NameReportInDirectory(*platform_.names, dir, started);
  if (!named.ok()) return named.status;
  name_ = std::move(named.value);
  dir_ = dir;
  started_ = started;
  return {};
}

void ReportFile::Start(const ReportRun& run, bool keep_whole) {
  keep_whole_ = keep_whole;
  if (!name_.path.empty()) {
    const Result<FileHandle> report = OpenReport(platform_, name_.path);
    file_ = report.ok() ? report.value : kNoFile;
    if (!report.ok()) {
      failed_ = true;
      failure_ = report.status;
    }
  }
  // A stream takes the report whole at its commit: it is made whole here,
  // in the one buffer the stream is then handed, so that it is neither
  // copied nor held twice. Room for a report of the game at its largest is
  // kept: what the report does not fill is never touched.
  gathers_ = file_ != kNoFile && platform_.versions->Gathers(file_);
  text_.clear();
  text_.reserve(gathers_ || keep_whole_
                    ? kReportBytesPerShip * static_cast<size_t>(std::max(run.ship_count, 1))
                    : kReportPieceSize + kReportPieceSize / 4);
  text_ += ReportRunRecord(run);
  read_hash_at_ = text_.size() - kRunRecordHashEnd;
  // Most decisions change two or three fields.
  changes_.reserve(size_t{3} * static_cast<size_t>(std::max(run.ship_count, 0)));
}

// The first failure of a write is kept, and the report dropped.
void ReportFile::Fail(Status why) {
  failed_ = true;
  failure_ = std::move(why);
  platform_.versions->DiscardNewVersion(file_);
  file_ = kNoFile;
}

// The text so far goes to the file, and is dropped unless it is to be kept
// (for the page of --picture). The first failure is kept for the moment the
// report would be put in place, so that the run fails where it would have
// with the whole text at once.
void ReportFile::WritePiece(bool keep) {
  const size_t size = text_.size();
  if (!failed_ && file_ != kNoFile) {
    Status written;
    if (gathers_ && !keep) {
      written = platform_.versions->WriteWhole(file_, std::move(text_));
    } else {
      written = platform_.files->Write(
          file_, std::span(reinterpret_cast<const uint8_t*>(text_.data()), text_.size()));
    }
    if (!written.ok()) Fail(std::move(written));
  }
  if (keep) return;
  written_ += size;
  text_.clear();
}

void ReportFile::AddDecision(const Decision& decision) {
  AppendReportLine(text_, decision);
  if (text_.size() >= kReportPieceSize && !keep_whole_ && !gathers_) WritePiece(false);
  ++decisions_;
  for (const FieldChange& change : decision.changes) {
    changes_.push_back({change.ship, change.field, change.before});
  }
}

Status ReportFile::Prepare(const ShipFileFrame& frame, const ShipTable& ships, bool dry_run) {
  ReadAndSaved prints;
  if (dry_run) {
    prints.read = ReadFingerprintOf(frame, ships, changes_);
  } else {
    prints = FingerprintsOf(frame, ships, changes_);
  }
  const std::string read = HashText(prints.read.hash);
  text_ += ReportEndRecord(decisions_, dry_run ? nullptr : &prints.saved);
  const bool written = read_hash_at_ < written_;
  if (!written) text_.replace(static_cast<size_t>(read_hash_at_ - written_), read.size(), read);
  if (name_.path.empty()) return {};
  WritePiece(keep_whole_);
  if (written && !failed_) {
    if (Status patched = platform_.files->WriteAt(
            file_, read_hash_at_,
            std::span(reinterpret_cast<const uint8_t*>(read.data()), read.size()));
        !patched.ok()) {
      Fail(std::move(patched));
    }
  }
  if (failed_) return RunFailure(kWriteReportFile, ReportFailureReason(failure_));
  // Its flush waits for the moment it is put in place, its writing begun
  // meanwhile.
  platform_.files->StartWriteBack(file_);
  return {};
}

Status ReportFile::Commit() {
  if (file_ == kNoFile) return {};
  // A report of --report-dir takes the place of nothing.
  Status put = platform_.files->Sync(file_);
  if (put.ok()) {
    put = dir_.empty()
              ? platform_.versions->CommitNewVersion(file_)
              : CommitReportUnderFreeName(*platform_.versions, file_, dir_, started_, name_);
  }
  if (put.problem == FileProblem::kTaken) {
    return RunFailure(kWriteReportFile, EveryReportNameTaken(dir_, started_));
  }
  if (!put.ok()) return RunFailure(kWriteReportFile, ReportFailureReason(put));
  file_ = kNoFile;
  return {};
}

void ReportFile::Discard() {
  if (file_ == kNoFile) return;
  platform_.versions->DiscardNewVersion(file_);
  file_ = kNoFile;
}
