#include <windows.h>

#include <cstdint>

#include "native_platform.h"

void SystemSpeaker::Tone(int frequency_hz, int milliseconds) {
  // The system's beep lasts as long as it is asked to; where there is none,
  // the time passes all the same.
  if (!::Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(milliseconds))) {
    Delay(milliseconds);
  }
}

void SystemSpeaker::Delay(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

namespace {

int64_t MinutesOf(const SYSTEMTIME& time) {
  FILETIME file{};
  if (!::SystemTimeToFileTime(&time, &file)) return 0;
  const uint64_t ticks = (uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime;
  return static_cast<int64_t>(ticks / 600000000ULL);  // 100 ns ticks
}

}  // namespace

LocalDateTime SystemClock::Now() {
  // One instant, as UTC and as local time, so that their difference is the
  // offset in force at that instant.
  SYSTEMTIME utc{};
  ::GetSystemTime(&utc);
  SYSTEMTIME now{};
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &now)) now = utc;
  return {now.wYear,
          now.wMonth,
          now.wDay,
          now.wHour,
          now.wMinute,
          now.wSecond,
          static_cast<int>(MinutesOf(now) - MinutesOf(utc))};
}
