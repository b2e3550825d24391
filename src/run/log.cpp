#include "run/log.h"

#include <string>

#include "files/game_files.h"
#include "run/diagnostics.h"
#include "run/messages.h"

RunStatus OpenLog(RunState& state) {
  // A dry run shows the log on the screen only, but fails where the real
  // run could not make it.
  FileSystem& files = *state.platform.files;
  const bool dry_run = state.settings.dry_run;
  if (dry_run) {
    if (!files.CanCreateText(state.settings.typed_match_dir, kLogFileName)) {
      return {kOpenLogFile, LogFailureReason(kOpenLogFile, files.FailureOf(kNoFile), true)};
    }
  } else {
    state.log = files.CreateText(state.settings.typed_match_dir, kLogFileName);
    if (state.log == kNoFile) {
      return {kOpenLogFile, LogFailureReason(kOpenLogFile, files.FailureOf(kNoFile), false)};
    }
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

// Why the last operation on the log failed, as the file system says.
FileError LogFailure(RunState& state, FileHandle log) {
  FileError error = state.platform.files->FailureOf(log);
  if (error.path.empty()) error.path = state.platform.files->FullPath(log);
  return error;
}

// Writes the lines gathered and forgets them; false when the log reports a
// failure.
bool WriteGathered(RunState& state) {
  if (state.log == kNoFile || state.log_lines.empty()) return true;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(state.log_lines.data()),
                                 state.log_lines.size());
  const bool written =
      state.platform.files->Write(state.log, bytes) == static_cast<int64_t>(bytes.size());
  state.log_lines.clear();
  return written;
}

// The failure of a write of the lines gathered.
RunStatus WriteFailure(RunState& state) {
  return {kWriteLogFile, LogFailureReason(kWriteLogFile, LogFailure(state, state.log), false)};
}

}  // namespace

RunStatus WriteLogLine(RunState& state, std::string_view text) {
  if (!state.screen_quiet) state.platform.console->WriteLine(text);
  if (state.log == kNoFile) return {};
  if (state.log_lines.capacity() < kLogWrite) state.log_lines.reserve(kLogWrite);
  state.log_lines += text;
  state.log_lines += "\r\n";
  if (state.log_lines.size() >= kLogWrite && !WriteGathered(state)) return WriteFailure(state);
  return {};
}

RunStatus FlushLog(RunState& state) {
  state.platform.console->Flush();
  if (!WriteGathered(state)) return WriteFailure(state);
  return {};
}

bool CloseLog(RunState& state, FileError* why) {
  if (state.log == kNoFile) return true;
  bool closed = WriteGathered(state);
  FileHandle log = state.log;
  if (!closed && why != nullptr) *why = LogFailure(state, log);
  state.log = kNoFile;
  if (!state.platform.files->Close(log)) {
    if (closed && why != nullptr) *why = LogFailure(state, log);
    closed = false;
  }
  return closed;
}

RunStatus FinishLog(RunState& state) {
  FileError why;
  if (!CloseLog(state, &why)) return {kCloseLogFile, LogFailureReason(kCloseLogFile, why, false)};
  return {};
}
