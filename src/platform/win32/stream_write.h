// Writing to streams that may be slow or stuck (a pipe whose reader is alive
// but reads nothing) without ever waiting on one without end, and without
// making the pipe non-blocking for every process that shares it. A write to
// a full pipe waits inside the system until its reader takes the bytes, so
// such writes are made by a thread of their own, in pieces small enough for
// a pipe's buffer, and waited on for as long as each piece goes out within
// kStreamPatienceSeconds; a write that stays stuck is cancelled
// (CancelSynchronousIo), or left to end with the process where the system
// cannot cancel it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Writes all of `data` to `handle`, waiting as long as it takes something
// within kStreamPatienceSeconds. False where it fails, with the system's
// `error`, or takes nothing for that long (ERROR_TIMEOUT); a handle whose
// write could not be cancelled is left open, as closing it would wait on that
// write, and `abandoned` says so.
bool WriteWithPatience(HANDLE handle, std::string data, DWORD& error, bool& abandoned);

// Whether `handle` is a pipe, whose writes wait for its reader.
bool IsPipe(HANDLE handle);

// The standard streams as a run writes them where they are pipes: each text
// is handed to the writing thread at once, in the order of all the texts, and
// the run goes on. Finish waits for what is left, once nothing else is held
// (the game's lock has been let go): a stream that takes nothing for
// kStreamPatienceSeconds is given up, and what waits for it is dropped.
class PipeStreams {
 public:
  void Write(HANDLE handle, std::string_view bytes);
  void Finish();
};

// The standard streams of the process, one for all who write to them.
PipeStreams& ThePipeStreams();
