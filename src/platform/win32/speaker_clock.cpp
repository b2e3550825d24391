#include <windows.h>

#include "native_platform.h"

void Win32Speaker::Tone(int frequency_hz, int milliseconds) {
  // The system's beep lasts as long as it is asked to; where there is none,
  // the time passes all the same.
  if (!::Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(milliseconds))) {
    Delay(milliseconds);
  }
}

void Win32Speaker::Delay(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

LocalDateTime Win32Clock::Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}
