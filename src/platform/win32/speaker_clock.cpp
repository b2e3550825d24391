#include <windows.h>

#include "native_platform.h"

void SystemSpeaker::Tone(int frequency_hz, int milliseconds) {
  // The system's beep lasts as long as it is asked to; where there is none,
  // the time passes all the same.
  if (!::Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(milliseconds))) {
    Delay(milliseconds);
  }
}

void SystemSpeaker::Delay(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

LocalDateTime SystemClock::Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}
