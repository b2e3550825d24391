// The console on a standard stream, as both systems have it: to a terminal
// each call's text goes out as the call ends; to a pipe or file it is
// gathered and written in large writes. A system gives only how a stream is
// written and whether someone watches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_cursor.h"
#include "platform/gathered_text.h"
#include "platform/platform.h"

class StreamConsole : public Console {
 public:
  // Text gathered for a pipe or file goes out once this much has come.
  static constexpr size_t kGatheredWrite = size_t{32} * 1024;

  enum class Stream : uint8_t { kOutput, kError };

  // `line_end` is the system's line end.
  explicit StreamConsole(std::string_view line_end) : cursor_(line_end), line_end_(line_end) {}
  StreamConsole(const StreamConsole&) = delete;
  StreamConsole& operator=(const StreamConsole&) = delete;
  // A system's console shows what is gathered as it ends: Flush in its own
  // destructor, while the writes it gives are still there.
  ~StreamConsole() override = default;

  void Write(std::string_view text) final;
  void WriteLine(std::string_view text) final;
  void StartFreshLine() final;
  void Flush() final;
  void WriteDiagnostic(std::string_view line) final;
  void UseStandardError() final;

 protected:
  // Whether someone may be watching `stream` line by line: a terminal, a
  // console window.
  virtual bool Watched(Stream stream) = 0;
  // Writes `bytes` to `stream`. The console is best effort: a write that
  // fails (the stream closed or full) loses screen text only; the log keeps
  // the record of the run.
  virtual void WriteAll(Stream stream, std::string_view bytes) = 0;
  // Writes a diagnostic line, ended by the line end, to standard error.
  virtual void WriteDiagnosticBytes(std::string_view bytes) { WriteAll(Stream::kError, bytes); }

 private:
  GatheredText& Pending();
  void Sent();

  Stream stream_ = Stream::kOutput;
  ConsoleCursor cursor_;
  std::string line_end_;
  enum class Output : uint8_t { kUnknown, kWatched, kGathered } output_ = Output::kUnknown;
  GatheredText gathered_;
};
