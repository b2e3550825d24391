#include <windows.h>

#include <cstdlib>

#include "native_platform.h"

namespace {

// The console is best effort: a write that fails loses screen text only; the
// log keeps the record of the run.
void WriteAll(const std::string& bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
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

}  // namespace

void Win32Console::Write(std::string_view text) { WriteAll(cursor_.Text(text)); }

void Win32Console::WriteLine(std::string_view text) { WriteAll(cursor_.Line(text)); }

void Win32Console::StartFreshLine() { WriteAll(cursor_.FreshLine()); }

void PrepareProcess() {
  // A standard handle the program was started without reads and writes the
  // NUL device, as a closed stream does on other systems.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    HANDLE null =
        ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void EndProcess(int code) { std::exit(code & 0xFF); }
