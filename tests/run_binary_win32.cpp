#include <windows.h>

#include <cstdlib>

#include "tests/run_binary.h"

namespace {

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

// Reads a pipe to its end on a thread of its own, so that a program that
// fills one pipe while the test reads the other never waits for it.
struct PipeReader {
  HANDLE pipe = nullptr;
  std::string text;
};

DWORD WINAPI ReadPipe(void* reader) {
  auto* r = static_cast<PipeReader*>(reader);
  r->text = ReadAll(r->pipe);
  return 0;
}

// The tests compare lines; this platform ends them with CR LF.
std::string WithLineFeeds(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

// A path as the tests know it ("/work/..."), in the form Windows takes.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return path;
}

}  // namespace

bool RunningAsRoot() { return false; }
bool UnprivilegedRunsPossible() { return false; }

RunResult RunSkyhaulBinary(const RunOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  if (!options.output_closed) {
    if (!::CreatePipe(&out_read, &out_write, &inherit, 0)) std::abort();
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  }

  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (!options.error_closed) {
    if (!::CreatePipe(&err_read, &err_write, &inherit, 0)) std::abort();
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  }

  HANDLE in_read = nullptr;
  HANDLE in_write = nullptr;
  switch (options.input) {
    case Input::kEndOfInput:
      in_read = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
      break;
    case Input::kClosed: break;
    case Input::kPipe: {
      if (!::CreatePipe(&in_read, &in_write, &inherit, 0)) std::abort();
      ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
      DWORD put = 0;
      if (!options.piped.empty() &&
          !::WriteFile(in_write, options.piped.data(), static_cast<DWORD>(options.piped.size()),
                       &put, nullptr)) {
        std::abort();
      }
      break;
    }
  }

  const std::string binary = WindowsPath(SKYHAUL_BINARY);
  std::string command = "\"" + binary + "\"";
  for (const std::string& argument : options.arguments) command += " \"" + argument + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const std::string directory = WindowsPath(options.directory);
  if (!::CreateProcessA(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    std::abort();
  }
  if (out_write != nullptr) ::CloseHandle(out_write);
  if (err_write != nullptr) ::CloseHandle(err_write);
  PipeReader errors{err_read, {}};
  HANDLE error_reader =
      err_read != nullptr ? ::CreateThread(nullptr, 0, ReadPipe, &errors, 0, nullptr) : nullptr;
  // A pipe's read end stays open here, so that what the program leaves in it stays too.
  if (in_read != nullptr && in_write == nullptr) ::CloseHandle(in_read);

  RunResult result;
  std::string screen;
  if (out_read != nullptr) {
    screen = ReadAll(out_read);
    ::CloseHandle(out_read);
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  if (error_reader != nullptr) {
    ::WaitForSingleObject(error_reader, INFINITE);
    ::CloseHandle(error_reader);
  }
  if (err_read != nullptr) ::CloseHandle(err_read);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  result.screen = WithLineFeeds(screen);
  result.errors = WithLineFeeds(errors.text);
  if (in_write != nullptr) {
    ::CloseHandle(in_write);
    DWORD available = 0;
    if (::PeekNamedPipe(in_read, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      result.left_in_pipe = ReadAll(in_read);
    }
    ::CloseHandle(in_read);
  }
  return result;
}
