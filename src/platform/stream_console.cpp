#include "platform/stream_console.h"

// Text for a terminal goes out as each call ends; text for a pipe or file is
// gathered, in room kept from the start.
GatheredText& StreamConsole::Pending() {
  if (output_ == Output::kUnknown) {
    // Someone may be watching a terminal line by line; a pipe or file only
    // needs the text in its order.
    output_ = Watched(stream_) ? Output::kWatched : Output::kGathered;
    if (output_ == Output::kGathered) gathered_.Reserve(kGatheredWrite);
  }
  return gathered_;
}

void StreamConsole::Sent() {
  if (output_ == Output::kWatched || gathered_.size() >= kGatheredWrite) Flush();
}

void StreamConsole::Flush() {
  if (gathered_.empty()) return;
  WriteAll(stream_, gathered_.View());
  gathered_.clear();
}

void StreamConsole::WriteDiagnostic(std::string_view line) {
  // After the screen's text so far, where both streams go to one place.
  Flush();
  std::string bytes(line);
  bytes += line_end_;
  WriteDiagnosticBytes(bytes);
}

void StreamConsole::UseStandardError() {
  Flush();
  stream_ = Stream::kError;
  output_ = Output::kUnknown;  // standard error may be a terminal where standard output is not
}

void StreamConsole::Write(std::string_view text) {
  cursor_.AddText(Pending(), text);
  Sent();
}

void StreamConsole::WriteLine(std::string_view text) {
  cursor_.AddLine(Pending(), text);
  Sent();
}

void StreamConsole::StartFreshLine() {
  cursor_.AddFreshLine(Pending());
  Sent();
}
