#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "native_platform.h"
#include "signals.h"
#include "stream_place.h"
#include "stream_write.h"

bool PosixConsole::Watched(Stream stream) {
  return TheStandardStreams().IsTerminal(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO);
}

void PosixConsole::WriteAll(Stream stream, std::string_view bytes) {
  TheStandardStreams().Write(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO, bytes);
}

PosixConsole::~PosixConsole() {
  Flush();
  // The game's lock was let go with the file system, before this: what a
  // stuck stream did not take waits for it now, and holds up no other run.
  TheStandardStreams().Finish();
}

namespace {

// Whether a parameter may name a place for a report or page (--report,
// --report-dir, --picture, or such an option's value), which may be a
// descriptor the process was started with (/dev/fd/N).
bool MayNameDescriptors(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view parameter = argv[i] != nullptr ? argv[i] : "";
    if (parameter.find("report") != std::string_view::npos ||
        parameter.find("picture") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

void PrepareProcess(int argc, char** argv) {
  // A run is short: memory it frees stays for what it allocates next, rather
  // than going back to the system and being faulted in again.
  ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  // Before the null device below: a report goes only to a descriptor the
  // process was given. Only a run that may write a report or page needs to
  // know more than the standard streams, and asking of all of them costs.
  const bool noted = NoteStartingDescriptors(MayNameDescriptors(argc, argv));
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
