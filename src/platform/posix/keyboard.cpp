#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "native_platform.h"
#include "signals.h"

namespace {

// Waits up to `milliseconds` for a byte on standard input.
bool ByteArrives(int milliseconds) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&pfd, 1, milliseconds) == 1 && (pfd.revents & POLLIN) != 0;
}

bool ReadByte(unsigned char& byte) { return ::read(STDIN_FILENO, &byte, 1) == 1; }

// The scan code of the key whose escape sequence ended in `final_byte`
// (with `number` the parameter of "ESC [ n ~" forms).
uint8_t ScanCodeOf(unsigned char final_byte, int number) {
  switch (final_byte) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    case '~':
      switch (number) {
        case 1: return 71;
        case 2: return 82;  // insert
        case 3: return 83;  // delete
        case 4: return 79;
        case 5: return 73;  // page up
        case 6: return 81;  // page down
        default: return 0;
      }
    default: return 0;
  }
}

}  // namespace

void PosixKeyboard::BeginKeyWait() {
  terminal_ = ::isatty(STDIN_FILENO) == 1;
  if (terminal_) BeginTerminalKeyWait();
}

void PosixKeyboard::EndKeyWait() {
  if (terminal_) EndTerminalKeyWait();
}

KeyState PosixKeyboard::Poll() {
  if (have_byte_) return KeyState::kWaiting;
  // In the background of its terminal the wait reads nothing and just runs
  // its time: reading would stop the process.
  if (terminal_ && !TerminalReadyForKeys()) return KeyState::kNone;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&pfd, 1, 0);
  if (ready < 0) return errno == EINTR ? KeyState::kNone : KeyState::kClosed;
  if (ready == 0) return KeyState::kNone;
  if ((pfd.revents & POLLNVAL) != 0) return KeyState::kClosed;  // no standard input at all
  // A terminal delivers its bytes when they are read as keys; elsewhere the
  // byte is taken now, so that end of input (a read of nothing) is told from
  // a waiting byte. Either way exactly one byte is taken for a key.
  if (terminal_) return KeyState::kWaiting;
  ssize_t n = ::read(STDIN_FILENO, &byte_, 1);
  if (n == 1) {
    have_byte_ = true;
    return KeyState::kWaiting;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return KeyState::kNone;
  return KeyState::kClosed;
}

KeyPress PosixKeyboard::ReadKey() {
  if (have_byte_) {
    have_byte_ = false;
    return {false, byte_};
  }
  unsigned char first = 0;
  if (!ReadByte(first)) return {};
  // An escape sequence that follows at once is one extended key.
  if (first != 0x1B || !ByteArrives(30)) return {false, first};
  unsigned char next = 0;
  if (!ReadByte(next)) return {false, first};
  if (next == 'O') {
    unsigned char final_byte = 0;
    if (ByteArrives(30) && ReadByte(final_byte)) return {true, ScanCodeOf(final_byte, 0)};
    return {true, 0};
  }
  if (next != '[') return {true, 0};
  int number = 0;
  unsigned char c = 0;
  while (ByteArrives(30) && ReadByte(c)) {
    if (c >= '0' && c <= '9') {
      number = (number * 10 + (c - '0')) % 1000;
    } else if (c >= 0x40 && c <= 0x7E) {
      return {true, ScanCodeOf(c, number)};
    }
  }
  return {true, 0};
}
