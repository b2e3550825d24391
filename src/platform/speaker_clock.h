// The tone and the clock of the system the program is built for: declared
// once, each system's folder holds its own speaker_clock.cpp.
#pragma once

#include "platform/platform.h"

class SystemSpeaker final : public Speaker {
 public:
  void Tone(int frequency_hz, int milliseconds) override;
  void Delay(int milliseconds) override;
};

class SystemClock final : public Clock {
 public:
  LocalDateTime Now() override;
};
