#include <windows.h>

#include <cstdlib>

#include "native_platform.h"

namespace {

// Text gathered for a pipe or file goes out once this much has come.
inline constexpr size_t kGatheredWrite = size_t{32} * 1024;

HANDLE StandardOutput() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

// The console is best effort: a write that fails loses screen text only; the
// log keeps the record of the run.
void WriteAll(const std::string& bytes) {
  HANDLE out = StandardOutput();
  if (out == nullptr) return;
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

Win32Console::~Win32Console() { Flush(); }

void Win32Console::WriteDiagnostic(std::string_view line) {
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  std::string bytes(line);
  bytes += "\r\n";
  DWORD written = 0;
  ::WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Text for a terminal goes out as each call ends; text for a pipe or file is
// gathered, in room kept from the start.
std::string& Win32Console::Pending() {
  if (output_ == Output::kUnknown) {
    // Someone may be watching a console window line by line; a pipe or file
    // only needs the text in its order.
    HANDLE out = StandardOutput();
    output_ = out != nullptr && ::GetFileType(out) == FILE_TYPE_CHAR ? Output::kConsole
                                                                     : Output::kGathered;
    if (output_ == Output::kGathered) gathered_.reserve(kGatheredWrite);
  }
  return gathered_;
}

void Win32Console::Sent() {
  if (output_ == Output::kConsole || gathered_.size() >= kGatheredWrite) Flush();
}

void Win32Console::Flush() {
  if (gathered_.empty()) return;
  WriteAll(gathered_);
  gathered_.clear();
}

void Win32Console::Write(std::string_view text) {
  cursor_.AddText(Pending(), text);
  Sent();
}

void Win32Console::WriteLine(std::string_view text) {
  cursor_.AddLine(Pending(), text);
  Sent();
}

void Win32Console::StartFreshLine() {
  cursor_.AddFreshLine(Pending());
  Sent();
}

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

// The console shows what it gathered as the process ends: std::exit ends the
// life of the platform's objects.
void EndProcess(int code) { std::exit(code & 0xFF); }
