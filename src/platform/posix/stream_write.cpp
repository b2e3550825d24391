#include "stream_write.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

int64_t NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits up to `milliseconds` for `fd` to take something; false where it did
// not in that time.
bool WaitForRoom(int fd, int64_t milliseconds) {
  pollfd ready{fd, POLLOUT, 0};
  const int got = ::poll(&ready, 1, static_cast<int>(milliseconds < 0 ? 0 : milliseconds));
  return got != 0 || (got < 0 && errno == EINTR);
}

// When a stream that takes nothing from now on is given up.
int64_t PatienceEnd() { return NowMilliseconds() + int64_t{kStreamPatienceSeconds} * 1000; }

// Whether a character device is one of the memory devices (the null
// device among them), which no terminal is: no need to ask it.
bool MemoryDevice(const struct stat& device) {
#ifdef __linux__
  return major(device.st_rdev) == 1;
#else
  (void)device;
  return false;
#endif
}

}  // namespace

StreamKind KindOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return StreamKind::kFile;
  if (S_ISFIFO(info.st_mode)) return StreamKind::kPipe;
  if (S_ISSOCK(info.st_mode)) return StreamKind::kSocket;
  if (S_ISCHR(info.st_mode) && !MemoryDevice(info) && ::isatty(fd) == 1) {
    return StreamKind::kTerminal;
  }
  return StreamKind::kFile;
}

ssize_t WriteWhatItTakes(int fd, StreamKind kind, std::string_view data) {
  if (data.empty()) return 0;
  for (;;) {
    ssize_t n = 0;
    switch (kind) {
      case StreamKind::kFile: n = ::write(fd, data.data(), data.size()); break;
      case StreamKind::kSocket:
        // Without waiting for this one call, the socket left as it is.
        n = ::send(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      case StreamKind::kPipe:
      case StreamKind::kTerminal: {
        // Room for one write of PIPE_BUF bytes is what poll promises a pipe:
        // such a write then never waits.
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 0) == 0) return 0;
        n = ::write(fd, data.data(), data.size() < PIPE_BUF ? data.size() : PIPE_BUF);
        break;
      }
    }
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // A descriptor that was handed over non-blocking.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool WriteWithPatience(int fd, std::string_view data) {
  const StreamKind kind = KindOf(fd);
  int64_t deadline = PatienceEnd();
  while (!data.empty()) {
    const ssize_t n = WriteWhatItTakes(fd, kind, data);
    if (n < 0) return false;
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      deadline = PatienceEnd();
      continue;
    }
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0 || !WaitForRoom(fd, left)) {
      errno = ETIMEDOUT;
      return false;
    }
  }
  return true;
}

StandardStreams::Known& StandardStreams::KnownOf(int fd) {
  Known& known = known_[fd == 1 ? 1 : 2];
  if (!known.seen) {
    known.seen = true;
    known.kind = KindOf(fd);
  }
  return known;
}

void StandardStreams::Write(int fd, std::string_view bytes) {
  if (bytes.empty() || KnownOf(fd).given_up) return;
  if (waiting_.empty()) {
    // The usual case, a stream that takes it all: nothing is kept.
    const Known& known = KnownOf(fd);
    while (!bytes.empty()) {
      const ssize_t n = WriteWhatItTakes(fd, known.kind, bytes);
      // A stream that refuses the text (closed, full) loses it: the log keeps
      // the record of the run.
      if (n < 0) return;
      if (n == 0) break;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (bytes.empty()) return;
  }
  waiting_.push_back({fd, std::string(bytes), 0});
  Pump(false);
}

void StandardStreams::Pump(bool wait) {
  int64_t deadline = PatienceEnd();
  while (!waiting_.empty()) {
    Piece& piece = waiting_.front();
    Known& known = KnownOf(piece.fd);
    if (known.given_up || piece.done == piece.bytes.size()) {
      waiting_.pop_front();
      deadline = PatienceEnd();
      continue;
    }
    const ssize_t n =
        WriteWhatItTakes(piece.fd, known.kind, std::string_view(piece.bytes).substr(piece.done));
    if (n < 0) {
      piece.done = piece.bytes.size();
      continue;
    }
    if (n > 0) {
      piece.done += static_cast<size_t>(n);
      deadline = PatienceEnd();
      continue;
    }
    if (!wait) return;
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0 || !WaitForRoom(piece.fd, left)) known.given_up = true;
  }
}

void StandardStreams::Finish() { Pump(true); }

StandardStreams& TheStandardStreams() {
  // Never destroyed: the console writes what waits as the process ends,
  // after the objects made before this one are gone.
  static StandardStreams& streams = *new StandardStreams;
  return streams;
}
