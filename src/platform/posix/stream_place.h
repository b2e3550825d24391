// Where a new version of a file goes. Most paths name a file, which a
// temporary file beside it replaces. A path that leads to a stream is written
// through instead and never replaced: a FIFO, a socket, a terminal, the null
// device, or one of the descriptors the process was started with
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N).
#pragma once

#include <cstdint>
#include <string>

enum class PlaceKind : uint8_t {
  kFile,     // the entry of that name, whatever it is now, is to be replaced
  kStream,   // written through `fd`
  kRefused,  // neither: a directory, another device, a stream that takes nothing
};

// Why a place is refused.
enum class PlaceRefusal : uint8_t {
  kSystem,     // `error` says why: the path could not be looked at or opened
  kNotStream,  // a directory, or a device that is no stream
  kNoReader,   // nothing takes what is written: a FIFO or pipe without a reader, a
               // socket nobody listens on; `error` is the system's that told so
  kNotGiven,   // a descriptor the process was not started with open for writing
};

struct Place {
  PlaceKind kind = PlaceKind::kRefused;
  int fd = -1;  // for a stream: open for writing, blocking, closed on exec
  PlaceRefusal refusal = PlaceRefusal::kNotStream;
  int error = 0;  // the system's, where there is one
  // For a stream: the null device, which keeps nothing, so that what is
  // written may go through at once.
  bool keeps_nothing = false;
};

// What `path` leads to. Its symbolic links are followed (at most 40) only as
// far as the kernel's rule for links in shared directories follows them: in
// a sticky directory that anyone may write, only a link of the user's own or
// of the directory's owner. A link that leads to a regular file, to nothing
// or to a directory, or that is not followed, is itself the file to replace.
// A FIFO without a reader is refused rather than waited for, and so is a
// stream that already takes nothing.
Place OpenPlace(const std::string& path);

// A stream to standard output; -1 where that was not open as the process
// started (errno EBADF) or nobody reads it (EPIPE).
int OpenStandardOutputStream();

// Notes which descriptors the process was started with; called before it
// opens any. False where that could not be told. Without `beyond_standard`
// only the standard streams are noted, and no other descriptor counts as one
// the process was started with.
bool NoteStartingDescriptors(bool beyond_standard = true);

// Whether descriptor `fd` was open as the process started, as noted.
bool OpenAtStart(int fd);

// Writes all of `data` to the stream `fd`, waiting for it where it is slow,
// but not for one that takes nothing for a few seconds (errno ETIMEDOUT).
bool WriteToStream(int fd, const std::string& data);
