#include "run/log.h"

#include <string>

#include "run/diagnostics.h"
#include "run/messages.h"

RunStatus OpenLog(RunState& state) {
  // A dry run shows the log on the screen only, but fails where the real
  // run could not make it.
  TextFiles& files = *state.platform.text_files;
  const bool dry_run = state.settings.dry_run;
  if (dry_run) {
    if (Status could = files.CanCreateText(state.settings.typed_match_dir, kLogFileName);
        !could.ok()) {
      return {kOpenLogFile, LogFailureReason(kOpenLogFile, could, true)};
    }
  } else {
    Result<FileHandle> made = files.CreateText(state.settings.typed_match_dir, kLogFileName);
    if (!made.ok()) return {kOpenLogFile, LogFailureReason(kOpenLogFile, made.status, false)};
    state.log = made.value;
  }
  RunStatus written = WriteLogLine(state, ProgramCreditLine());
  if (written.Failed()) return written;
  LocalDateTime now = state.platform.clock->Now();
  state.started = now;
  int month_index = (now.month >= 1 && now.month <= 12) ? now.month - 1 : 0;
  std::string month(MonthNames[static_cast<size_t>(month_index)]);
  return WriteLogLine(state, "Today is " + month + " " +
                                 IntToText(static_cast<int16_t>(now.day), 0) + ", " +
                                 IntToText(static_cast<int16_t>(now.year), 0) + ". Time is " +
                                 IntToText(static_cast<int16_t>(now.hour), 0) + ":" +
                                 IntToText(static_cast<int16_t>(now.minute), 0) + ":" +
                                 IntToText(static_cast<int16_t>(now.second), 0) + ".");
}

namespace {

// Lines gathered go to the file once this much has come.
inline constexpr size_t kLogWrite = size_t{32} * 1024;

// Writes the lines gathered and forgets them; the failure the log reports.
Status WriteGathered(RunState& state) {
  if (state.log == kNoFile || state.log_lines.empty()) return {};
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(state.log_lines.data()),
                                 state.log_lines.size());
  Status written = state.platform.files->Write(state.log, bytes);
  state.log_lines.clear();
  return written;
}

// The failure of a write of the lines gathered.
RunStatus WriteFailure(const Status& why) {
  return {kWriteLogFile, LogFailureReason(kWriteLogFile, why, false)};
}

}  // namespace

RunStatus WriteLogLine(RunState& state, std::string_view text) {
  if (!state.screen_quiet) state.platform.console->WriteLine(text);
  if (state.log == kNoFile) return {};
  if (state.log_lines.capacity() < kLogWrite) state.log_lines.reserve(kLogWrite);
  state.log_lines += text;
  state.log_lines += "\r\n";
  if (state.log_lines.size() < kLogWrite) return {};
  if (Status written = WriteGathered(state); !written.ok()) return WriteFailure(written);
  return {};
}

RunStatus FlushLog(RunState& state) {
  state.platform.console->Flush();
  if (Status written = WriteGathered(state); !written.ok()) return WriteFailure(written);
  return {};
}

Status CloseLog(RunState& state) {
  if (state.log == kNoFile) return {};
  Status closed = WriteGathered(state);
  FileHandle log = state.log;
  state.log = kNoFile;
  Status also = state.platform.files->Close(log);
  return closed.ok() ? also : closed;
}

RunStatus FinishLog(RunState& state) {
  if (Status why = CloseLog(state); !why.ok()) {
    return {kCloseLogFile, LogFailureReason(kCloseLogFile, why, false)};
  }
  return {};
}
