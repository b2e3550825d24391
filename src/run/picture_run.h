// The page of --picture in a run: made from the run's report once every
// position is resolved, written beside its place before ship.hst is saved,
// and put in place with the report; and the page made from a report alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/status.h"

class PageFile {
 public:
  explicit PageFile(const Platform& platform) : platform_(platform) {}
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Makes the page of `player` (0: the host's) from the run's report
  // (`report_text`, ended by its end record) and writes it beside `path`, so
  // that a page that cannot be written ends the run before ship.hst is
  // touched; 27 when it cannot.
  [[nodiscard]] Status PrepareForRun(const std::string& path, const std::string& report_text,
                                     int16_t player);

  // The page of --from-report, from the text of the report at `report_path`
  // alone, written to `path` and put in place: nothing else is read or
  // written. 28 for a report it cannot be made of, 27 where it cannot be
  // written.
  [[nodiscard]] Status WriteFromReport(const std::string& path, const std::string& report_path,
                                       const std::string& report_text, int16_t player);

  // Puts the page written in its place; nothing to do where none waits.
  [[nodiscard]] Status Commit();

  // A failed run leaves no page.
  void Discard();

  // Whether a page waits to be put in place.
  bool Waiting() const { return file_ != kNoFile; }

 private:
  Status Prepare(const std::string& path, const std::string& page);

  const Platform& platform_;
  FileHandle file_ = kNoFile;  // the page, written, waiting to be put in place
};
