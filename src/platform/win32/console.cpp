#include <windows.h>

#include <cstdlib>

#include "names.h"
#include "native_platform.h"
#include "stream_write.h"

namespace {

bool g_started_with_output = false;

// A missing handle and a failed lookup both become null, so callers have one value to test.
HANDLE StandardHandle(StreamConsole::Stream stream) {
  HANDLE out = ::GetStdHandle(stream == StreamConsole::Stream::kOutput ? STD_OUTPUT_HANDLE
                                                                       : STD_ERROR_HANDLE);
  return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

}  // namespace

Win32Console::~Win32Console() {
  Flush();
  // The game's lock was let go with the file system, before this: what a
  // stuck pipe did not take waits for it now, and holds up no other run.
  ThePipeStreams().Finish();
}

bool Win32Console::Watched(Stream stream) {
  HANDLE out = StandardHandle(stream);
  // NUL is a character device too, so it counts as watched.
  return out != nullptr && ::GetFileType(out) == FILE_TYPE_CHAR;
}

void Win32Console::WriteAll(Stream stream, std::string_view bytes) {
  HANDLE out = StandardHandle(stream);
  if (out == nullptr) return;
  // A pipe's write waits for its reader: the writing thread makes it.
  if (IsPipe(out)) {
    ThePipeStreams().Write(out, bytes);
    return;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

void Win32Console::WriteDiagnosticBytes(std::string_view bytes) {
  HANDLE error = StandardHandle(Stream::kError);
  if (error == nullptr) return;
  DWORD written = 0;
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode)) {
    const std::wstring wide = WideName(bytes);
    ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  if (IsPipe(error)) {
    ThePipeStreams().Write(error, bytes);
    return;
  }
  ::WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void PrepareProcess(int /*argc*/, char** /*argv*/) {
  // A standard handle the program was started without reads and writes the
  // NUL device, as a closed stream does on other systems.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      if (which == STD_OUTPUT_HANDLE) g_started_with_output = true;
      continue;
    }
    HANDLE null =
        ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool StartedWithStandardOutput() { return g_started_with_output; }

// The console shows what it gathered as the process ends: std::exit ends the
// life of the platform's objects.
void EndProcess(int code) { std::exit(code & 0xFF); }
