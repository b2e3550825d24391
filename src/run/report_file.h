// The report of a run as it is made: its text, gathered as the decisions
// come and written to its file piece by piece, then ended, put in place
// before ship.hst changes, or discarded by a failed run. Its format is
// report.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/fingerprint.h"
#include "files/records.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "run/report.h"
#include "run/report_name.h"
#include "tow/decision.h"

class ReportFile {
 public:
  explicit ReportFile(const Platform& platform) : platform_(platform) {}
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Where the report goes (--report): a path as the host names it, or "-"
  // for standard output.
  void GoTo(std::string path) { name_.path = std::move(path); }

  // The report of --report-dir: named in `dir` by the run's start, with the
  // first suffix that nothing has yet; 25 when every suffix is taken.
  [[nodiscard]] Status NameInDirectory(const std::string& dir, const LocalDateTime& started);

  // Where the report goes; empty where it is gathered for the page alone.
  const std::string& Path() const { return name_.path; }

  // The report's first line, once the game's files are read, and its new
  // file, which takes the text as it grows; `keep_whole` keeps the whole text
  // (for the page of --picture, which is made from it). A file that cannot
  // be made fails the run where it would be put in place.
  void Start(const ReportRun& run, bool keep_whole);

  // A decision as the report's next line, with the changes it made.
  void AddDecision(const Decision& decision);

  // The report, complete, waits beside its place for the save to put it
  // there before ship.hst changes. Its last line tells the file the save is
  // to make: ship.hst's own head and tail (`frame`) around the new records;
  // a dry run saves nothing, and only the file read is hashed. 25 when the
  // report could not be made or written.
  [[nodiscard]] Status Prepare(const ShipFileFrame& frame, const ShipTable& ships, bool dry_run);

  // Puts the waiting report in place (flushed and renamed, or written to
  // its stream); a report that cannot be put there stays where it waits, for
  // the end of the failed run to discard. Nothing to do where none waits.
  [[nodiscard]] Status Commit();

  // A failed run leaves no report.
  void Discard();

  // Whether a report waits to be put in place.
  bool Waiting() const { return file_ != kNoFile; }

  // The text gathered (all of it where kept whole).
  const std::string& Text() const { return text_; }

 private:
  void WritePiece(bool keep);
  void Fail(Status why);

  const Platform& platform_;
  ReportName name_;
  std::string dir_;        // --report-dir's, where it is named there
  LocalDateTime started_;  // the run's start, which names it there
  bool keep_whole_ = false;
  bool gathers_ = false;               // the report goes to a stream, which takes it whole
  std::string text_;                   // the report's lines so far, but those written
  int decisions_ = 0;                  // the decision lines among them
  FileHandle file_ = kNoFile;          // the report, written, waiting to be put in place
  uint64_t written_ = 0;               // the bytes of the report written to it so far
  uint64_t read_hash_at_ = 0;          // where the run record's hash of ship.hst as read goes
  std::vector<RecordChange> changes_;  // every change the report's decisions made
  // Why the report could not be made or written, kept until the run is
  // ready to put it in place, where its failure ends the run.
  bool failed_ = false;
  Status failure_;
};
