#include <conio.h>
#include <windows.h>

#include "native_platform.h"

namespace {

bool IsConsole(HANDLE in) {
  DWORD mode = 0;
  return ::GetConsoleMode(in, &mode) != 0;
}

// Whether a byte can be read from a pipe or file without waiting; kClosed
// when none can ever come.
KeyState PollStream(HANDLE in) {
  switch (::GetFileType(in)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return KeyState::kClosed;
      return available > 0 ? KeyState::kWaiting : KeyState::kNone;
    }
    case FILE_TYPE_DISK: {
      LARGE_INTEGER size{};
      LARGE_INTEGER position{};
      LARGE_INTEGER zero{};
      if (!::GetFileSizeEx(in, &size) || !::SetFilePointerEx(in, zero, &position, FILE_CURRENT)) {
        return KeyState::kClosed;
      }
      return position.QuadPart < size.QuadPart ? KeyState::kWaiting : KeyState::kClosed;
    }
    default:  // the NUL device and the like hold no input
      return KeyState::kClosed;
  }
}

}  // namespace

KeyState Win32Keyboard::Poll() {
  if (have_byte_) return KeyState::kWaiting;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return KeyState::kClosed;
  if (IsConsole(in)) return _kbhit() != 0 ? KeyState::kWaiting : KeyState::kNone;
  KeyState state = PollStream(in);
  if (state != KeyState::kWaiting) return state;
  // Exactly one byte is taken, so the rest stays for the shell.
  DWORD read = 0;
  if (!::ReadFile(in, &byte_, 1, &read, nullptr) || read != 1) return KeyState::kClosed;
  have_byte_ = true;
  return KeyState::kWaiting;
}

KeyPress Win32Keyboard::ReadKey() {
  if (have_byte_) {
    have_byte_ = false;
    return {false, byte_};
  }
  // An extended key arrives as 0 or 0xE0 followed by its scan code.
  int first = _getch();
  if (first == 0 || first == 0xE0) return {true, static_cast<uint8_t>(_getch())};
  return {false, static_cast<uint8_t>(first)};
}
