// Writing to streams that may be slow or stuck (a pipe or FIFO whose reader
// is alive but reads nothing, a socket whose peer does, a terminal whose
// output is stopped) without ever waiting on one without end, and without
// making the stream non-blocking for the others that share it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/platform.h"

// What a descriptor is, for how it is written without waiting.
enum class StreamKind : uint8_t { kFile, kPipe, kSocket, kTerminal };

StreamKind KindOf(int fd);

// Writes what `fd` takes of `data` at once: the count written, 0 where it
// takes nothing now, or -1 where the write fails (errno says why).
ssize_t WriteWhatItTakes(int fd, StreamKind kind, std::string_view data);

// Writes all of `data` to `fd`, waiting for it as long as it takes something
// within kStreamPatienceSeconds; false where it fails, or takes nothing for
// that long (errno ETIMEDOUT).
bool WriteWithPatience(int fd, std::string_view data);

// The standard streams as a run writes them: each text goes out at once as
// far as its stream takes it, and what it does not take waits, in the order
// of all the texts, without holding up the run. Finish writes what waits,
// once nothing else is held (the game's lock has been let go): a stream that
// takes nothing for kStreamPatienceSeconds is given up, and what waits for it
// is dropped.
class StandardStreams {
 public:
  void Write(int fd, std::string_view bytes);
  void Finish();
  // Whether the stream of descriptor `fd` (1 or 2) is a terminal, from what
  // its writes know of it, so that it is looked at once a run.
  bool IsTerminal(int fd) { return KnownOf(fd).kind == StreamKind::kTerminal; }

 private:
  struct Piece {
    int fd = -1;
    std::string bytes;
    size_t done = 0;
  };
  // What the stream of descriptor `fd` (1 or 2) is, and whether it was given up.
  struct Known {
    bool seen = false;
    StreamKind kind = StreamKind::kFile;
    bool given_up = false;
  };
  Known& KnownOf(int fd);
  // Writes what waits as far as the streams take it; with `wait`, waits for
  // each as long as patience allows.
  void Pump(bool wait);

  std::deque<Piece> waiting_;
  Known known_[3];
};

// The standard streams of the process, one for all who write to them.
StandardStreams& TheStandardStreams();
