// The failures of reading and writing the game's files; each number is also
// the exit code of a run that meets it.
#pragma once

#include <cstdint>

enum FileFailure : int16_t {
  kNoFileFailure = 0,
  kOpenShipFile = 10,
  kReadShipFile = 11,
  kWriteShipFile = 12,
  kOpenHullFile = 13,
  kReadHullFile = 14,
  kCloseShipFile = 17,
  kCloseHullFile = 18,
};
