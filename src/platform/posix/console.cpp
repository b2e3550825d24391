#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "native_platform.h"

namespace {

// The console is best effort: a write that fails (standard output closed or
// full) loses screen text only; the log keeps the record of the run.
void WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void PosixConsole::Write(std::string_view text) { WriteAll(cursor_.Text(text)); }

void PosixConsole::WriteLine(std::string_view text) { WriteAll(cursor_.Line(text)); }

void PosixConsole::StartFreshLine() { WriteAll(cursor_.FreshLine()); }

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

void EndProcess(int code) { std::exit(code & 0xFF); }
