// How reading and writing the game's files fails: a FileOutcome, the code
// (its number is the exit code of a run that meets it) with what went wrong
// where, for the run to tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/exit_codes.h"
#include "platform/platform.h"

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
  // The save stopped, ship.hst untouched, because what had to come first
  // could not be done; the code is the one of that step, not of a file here.
  bool held_back = false;

  bool Failed() const { return code != kNoFileFailure || held_back; }
};
