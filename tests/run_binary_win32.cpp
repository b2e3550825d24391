#include <windows.h>

#include <cstdlib>
#include <thread>

#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

// A path as the tests know it ("/work/..."), in the form Windows takes.
std::string WindowsPath(std::string path) {
  // "/work/run" becomes "Z:/work/run"; an empty path stays empty, which for the run directory
  // means the test's own.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return path;
}

// The tests compare lines; this platform ends them with CR LF.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR right before an LF goes: "a\r\r\n" becomes "a\r\n", and a lone CR stays as the
    // program wrote it.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

}  // namespace

bool RunningAsRoot() { return false; }
// Wine runs the tests and the program alike.
bool UnderEmulator() { return false; }
std::vector<std::string> EmulatorCommand() { return {}; }
bool UnprivilegedRunsPossible() { return false; }

RunResult RunSkyhaulBinary(const RunOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  if (!options.output_closed) {
    if (!::CreatePipe(&out_read, &out_write, &inherit, 0)) std::abort();
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  }

  HANDLE error_read = nullptr;
  HANDLE error_write = nullptr;
  if (!options.error_closed) {
    if (!::CreatePipe(&error_read, &error_write, &inherit, 0)) std::abort();
    ::SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);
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
  std::wstring wide_command = Wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = error_write;
  PROCESS_INFORMATION process{};
  const std::wstring directory = Wide(WindowsPath(options.directory));
  if (!::CreateProcessW(Wide(binary).c_str(), wide_command.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                        &process)) {
    std::abort();
  }
  if (out_write != nullptr) ::CloseHandle(out_write);
  if (error_write != nullptr) ::CloseHandle(error_write);
  // Both pipes are read while the program runs, so that neither fills.
  std::string screen;
  std::string errors;
  std::thread screen_reader;
  std::thread error_reader;
  if (out_read != nullptr)
    screen_reader = std::thread([&screen, out_read] { screen = ReadPipeToEnd(out_read); });
  if (error_read != nullptr)
    error_reader = std::thread([&errors, error_read] { errors = ReadPipeToEnd(error_read); });

  RunResult result;
  const DWORD limit = options.time_limit_seconds > 0
                          ? static_cast<DWORD>(options.time_limit_seconds) * 1000
                          : INFINITE;
  const bool ended = ::WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0;
  if (!ended) {
    ::TerminateProcess(process.hProcess, 255);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  if (screen_reader.joinable()) screen_reader.join();
  if (error_reader.joinable()) error_reader.join();
  if (out_read != nullptr) ::CloseHandle(out_read);
  if (error_read != nullptr) ::CloseHandle(error_read);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = ended ? static_cast<int>(code) : -1;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  result.screen = WithoutCarriageReturns(screen);
  result.errors = WithoutCarriageReturns(errors);
  if (in_write != nullptr) {
    ::CloseHandle(in_write);
    DWORD available = 0;
    if (::PeekNamedPipe(in_read, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      result.left_in_pipe = ReadPipeToEnd(in_read);
    }
    ::CloseHandle(in_read);
  }
  return result;
}
