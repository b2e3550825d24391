#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "native_platform.h"
#include "stream_write.h"

void SystemSpeaker::Tone(int /*frequency_hz*/, int milliseconds) {
  // A terminal has no tone of a chosen pitch; its bell stands in for it.
  if (::isatty(STDOUT_FILENO) == 1) {
    // After the screen's text, and never waiting for a stopped terminal.
    TheStandardStreams().Write(STDOUT_FILENO, "\a");
  }
  Delay(milliseconds);
}

void SystemSpeaker::Delay(int milliseconds) {
  timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

LocalDateTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(local.tm_gmtoff / 60)};
}
