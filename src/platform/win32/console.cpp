#include <windows.h>

#include <cstdlib>

#include "names.h"
#include "native_platform.h"

namespace {

// Text gathered for a pipe or file goes out once this much has come.
inline constexpr size_t kGatheredWrite = size_t{32} * 1024;

bool g_started_with_output = false;

HANDLE StandardHandle(DWORD which) {
  HANDLE out = ::GetStdHandle(which);
  return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

// The console is best effort: a write that fails loses screen text only; the
// log keeps the record of the run.
void WriteAll(DWORD which, const std::string& bytes) {
  HANDLE out = StandardHandle(which);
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
  // After the screen's text so far, where both streams go to one place.
  Flush();
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  std::string bytes(line);
  bytes += "\r\n";
  DWORD written = 0;
  // Names in it may hold any letter: a console window is given them as
  // UTF-16, whatever its code page; a pipe or file gets UTF-8.
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode)) {
    const std::wstring wide = WideName(bytes);
    ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  ::WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

unsigned long Win32Console::Which() const {
  return on_standard_error_ ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
}

// Text for a terminal goes out as each call ends; text for a pipe or file is
// gathered, in room kept from the start.
std::string& Win32Console::Pending() {
  if (output_ == Output::kUnknown) {
    // Someone may be watching a console window line by line; a pipe or file
    // only needs the text in its order.
    HANDLE out = StandardHandle(Which());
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
  WriteAll(Which(), gathered_);
  gathered_.clear();
}

void Win32Console::UseStandardError() {
  Flush();
  on_standard_error_ = true;
  output_ = Output::kUnknown;  // standard error may be the console where standard output is not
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
