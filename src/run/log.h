// The log, Skyhaul.log in the match directory: every report of a run as one
// line, on the screen and in the file.
//
// The lines are gathered in memory and written to the file in large writes:
// Flush writes all of them, and the run calls it before ship.hst is replaced
// and before the key wait of a failed run, so that whenever ship.hst has
// changed, the log on disk names every change.
#pragma once

#include <string>
#include <string_view>

#include "platform/gathered_text.h"
#include "platform/platform.h"
#include "platform/status.h"

class Log {
 public:
  Log(Console& console, TextFiles& text_files, OpenFiles& files)
      : console_(console), text_files_(text_files), files_(files) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Creates the log anew in `dos_dir` and writes its two opening lines, the
  // second with the time `clock` tells then; 15 when it cannot be created.
  // A dry run creates none, and fails where one could not be created.
  [[nodiscard]] Status Open(std::string_view dos_dir, bool dry_run, Clock& clock);

  // Writes one line to the console (unless the screen is quiet), then to the
  // log; 16 when the log reports a failure for the lines gathered.
  [[nodiscard]] Status WriteLine(std::string_view text);
  // The same for the many lines of a run's decisions: false, with the
  // failure put in `failure`, when the log reports one. A line written makes
  // no Status of its own.
  [[nodiscard]] bool WriteLine(std::string_view text, Status& failure);

  // Shows everything written to the console and writes every line gathered
  // to the log; 16 when the log reports a failure.
  [[nodiscard]] Status Flush();

  // Writes what is left and closes the log if it is open; 19, saying why,
  // when either failed. The end of a failed run closes it without asking.
  Status Close();

  // Whether the screen takes nothing (--quiet); a failure shows it again.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  bool Quiet() const { return quiet_; }

  // The time the date line tells.
  const LocalDateTime& Started() const { return started_; }

  // The log's absolute path; empty where none is open (a dry run).
  std::string Path() const;

 private:
  Status WriteGathered();
  // Adds the line, with the log's line end, to the lines gathered.
  void Gather(std::string_view text);
  static Status WriteFailure(const Status& why);

  Console& console_;
  TextFiles& text_files_;
  OpenFiles& files_;
  FileHandle file_ = kNoFile;
  GatheredText lines_;  // lines for the file, not yet written
  bool quiet_ = false;
  LocalDateTime started_;
};
