#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "native_platform.h"
#include "signals.h"
#include "stream_place.h"

namespace {

// Text gathered for a pipe or file goes out once this much has come.
inline constexpr size_t kGatheredWrite = size_t{32} * 1024;

// The console is best effort: a write that fails (standard output closed or
// full) loses screen text only; the log keeps the record of the run.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

PosixConsole::~PosixConsole() { Flush(); }

// Text for a terminal goes out as each call ends; text for a pipe or file is
// gathered, in room kept from the start.
std::string& PosixConsole::Pending() {
  if (output_ == Output::kUnknown) {
    // Someone may be watching a terminal line by line; a pipe or file only
    // needs the text in its order.
    output_ = ::isatty(fd_) == 1 ? Output::kTerminal : Output::kGathered;
    if (output_ == Output::kGathered) gathered_.reserve(kGatheredWrite);
  }
  return gathered_;
}

void PosixConsole::Sent() {
  if (output_ == Output::kTerminal || gathered_.size() >= kGatheredWrite) Flush();
}

void PosixConsole::Flush() {
  if (gathered_.empty()) return;
  WriteAll(fd_, gathered_);
  gathered_.clear();
}

void PosixConsole::WriteDiagnostic(std::string_view line) {
  // After the screen's text so far, where both streams go to one place.
  Flush();
  std::string bytes(line);
  bytes += '\n';
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void PosixConsole::UseStandardError() {
  Flush();
  fd_ = STDERR_FILENO;
  output_ = Output::kUnknown;  // standard error may be a terminal where standard output is not
}

void PosixConsole::Write(std::string_view text) {
  cursor_.AddText(Pending(), text);
  Sent();
}

void PosixConsole::WriteLine(std::string_view text) {
  cursor_.AddLine(Pending(), text);
  Sent();
}

void PosixConsole::StartFreshLine() {
  cursor_.AddFreshLine(Pending());
  Sent();
}

void PrepareProcess() {
  // Before the null device below: a report goes only to a descriptor the
  // process was given.
  // A run is short: memory it frees stays for what it allocates next, rather
  // than going back to the system and being faulted in again.
  ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  const bool noted = NoteStartingDescriptors();
  // A standard stream that was closed gets the null device, so that no file
  // the run opens takes its number and receives the screen's text.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (noted ? OpenAtStart(fd) : (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)) continue;
    int null = ::open("/dev/null", O_RDWR);
    // Without a null device any open directory holds the place.
    if (null < 0) null = ::open("/", O_RDONLY | O_DIRECTORY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  // A vanished reader of standard output must not end the run half-way, and
  // a file-size limit makes a write fail rather than end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  InstallSignalHandlers();
}

// The console shows what it gathered as the process ends: std::exit ends the
// life of the platform's objects.
void EndProcess(int code) { std::exit(code & 0xFF); }
