// The failures of reading and writing the game's files; each number is also
// the exit code of a run that meets it. A failure comes back as a
// FileOutcome: the code with what went wrong where, for the run to tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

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

// What a failure was beyond the system's error.
enum class FileFailureDetail : uint8_t {
  kNone,
  kTooShort,   // the file holds `length` bytes, fewer than the `needed` it must hold
  kSizeLimit,  // the process may not write a file of `length` bytes
};

// How a step of the game's files ended: kNoFileFailure, or the failure's
// code with the step that failed (its path as tried and the system's
// reason) and, where a file was found nowhere, every place it was looked
// for, in order, with why it did not serve.
struct FileOutcome {
  FileFailure code = kNoFileFailure;
  FileError error;
  std::vector<FileError> places;
  FileFailureDetail detail = FileFailureDetail::kNone;
  int64_t length = 0;
  int64_t needed = 0;

  bool Failed() const { return code != kNoFileFailure; }
};
