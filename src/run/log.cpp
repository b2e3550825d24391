/*
 * Passes each line of a run to the console and gathers it for the log file, which takes it in
 * large writes. Lines reach the file only once Open has set file_; a dry run leaves it unset and
 * so shows them on the console alone. WriteLine empties the gathered text when it has grown large
 * enough, Flush and Close whatever is left.
 */
#include "run/log.h"

#include <span>
#include <string>
#include <string_view>

#include "files/exit_codes.h"
#include "files/game_files.h"
#include "run/diagnostics.h"
#include "run/messages.h"

Status Log::Open(std::string_view dos_dir, bool dry_run, Clock& clock) {
  // A dry run shows the log on the screen only, but fails where the real
  // run could not make it.
  if (dry_run) {
    if (Status could = text_files_.CanCreateText(dos_dir, kLogFileName); !could.ok()) {
      return RunFailure(kOpenLogFile, LogFailureReason(kOpenLogFile, could, true));
    }
  } else {
    Result<FileHandle> made = text_files_.CreateText(dos_dir, kLogFileName);
    if (!made.ok()) {
      return RunFailure(kOpenLogFile, LogFailureReason(kOpenLogFile, made.status, false));
    }
    // Set before the opening lines are written, so that they go to the file too.
    file_ = made.value;
  }
  Status written = WriteLine(ProgramCreditLine());
  if (!written.ok()) return written;
  LocalDateTime now = clock.Now();
  started_ = now;
  // A month outside 1 to 12 takes the first name, keeping the index within 0 to 11.
  int month_index = (now.month >= 1 && now.month <= 12) ? now.month - 1 : 0;
  std::string month(MonthNames[static_cast<size_t>(month_index)]);
  return WriteLine("Today is " + month + " " + IntToText(static_cast<int16_t>(now.day), 0) + ", " +
                   IntToText(static_cast<int16_t>(now.year), 0) + ". Time is " +
                   IntToText(static_cast<int16_t>(now.hour), 0) + ":" +
                   IntToText(static_cast<int16_t>(now.minute), 0) + ":" +
                   IntToText(static_cast<int16_t>(now.second), 0) + ".");
}

namespace {

// Lines gathered go to the file once this much has come.
inline constexpr size_t kLogWrite = size_t{32} * 1024;

}  // namespace

// Writes the lines gathered and forgets them; the failure the log reports.
Status Log::WriteGathered() {
  if (file_ == kNoFile || lines_.empty()) return {};
  const std::string_view lines = lines_.View();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
  Status written = files_.Write(file_, bytes);
  // Cleared after a failed write too, so a later Close does not try the same lines again.
  lines_.clear();
  return written;
}

// The failure of a write of the lines gathered.
Status Log::WriteFailure(const Status& why) {
  return RunFailure(kWriteLogFile, LogFailureReason(kWriteLogFile, why, false));
}

void Log::Gather(std::string_view text) {
  lines_.Reserve(kLogWrite);
  lines_.Append(text, "\r\n");
}

bool Log::WriteLine(std::string_view text, Status& failure) {
  // The console comes first, so a line whose file write fails has still been passed to it.
  if (!quiet_) console_.WriteLine(text);
  if (file_ == kNoFile) return true;
  Gather(text);
  // From empty, 1,057 lines of 31 bytes, line ends included, make 32,767 bytes and stay gathered;
  // the next one causes the write.
  if (lines_.size() < kLogWrite) return true;
  if (Status written = WriteGathered(); !written.ok()) {
    failure = WriteFailure(written);
    return false;
  }
  return true;
}

Status Log::WriteLine(std::string_view text) {
  Status failure;
  (void)WriteLine(text, failure);
  return failure;
}

Status Log::Flush() {
  console_.Flush();
  if (Status written = WriteGathered(); !written.ok()) return WriteFailure(written);
  return {};
}

Status Log::Close() {
  if (file_ == kNoFile) return {};
  const FileHandle file = file_;
  Status why = WriteGathered();
  // Forgotten before the handle is closed, so a second Close does nothing, even after a failure.
  file_ = kNoFile;
  Status closed = files_.Close(file);
  // The file is closed even when the write failed, and the earlier failure is the one reported.
  if (why.ok()) why = std::move(closed);
  if (why.ok()) return {};
  return RunFailure(kCloseLogFile, LogFailureReason(kCloseLogFile, why, false));
}

std::string Log::Path() const { return file_ == kNoFile ? std::string() : files_.FullPath(file_); }
