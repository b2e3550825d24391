// Every exit code of a run, in one list, and the ranges the end of a failed
// run looks at. The codes are met in three layers, each of which has its own
// kind: the game's files (FileFailure), the tow resolution (TowFailure) and
// the run itself (ErrorCode); a step that meets one returns it as the code of
// its Status (platform/status.h). The list sits in src/files, the lowest
// layer that fails with a code, so that files, tow and run all include it and
// it includes nothing.
#pragma once

#include <cstdint>

// Opening, reading, writing and closing the game's files.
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

// The run's own: the usage screen (exit code 255), the log, the report and
// the undo.
enum ErrorCode : int16_t {
  kShowedUsage = -1,
  kOpenLogFile = 15,
  kWriteLogFile = 16,
  kCloseLogFile = 19,
  kWriteReportFile = 25,
  kUndoRefused = 26,
  kWritePictureFile = 27,
  kReportUnusable = 28,  // the report of --from-report
};

// The internal consistency checks of the tow resolution. Given a group as
// the earlier stages leave it none of them can happen.
enum TowFailure : int16_t {
  kNoTowFailure = 0,
  kNoShipsAtPosition = 20,
  kNegativeShipCount = 21,
  kNeitherTowerNorTowed = 22,
  kTowedByTooFewTowers = 23,
  kOneShipLeftInRing = 24,
};

// 20 to 24: the run saves what the resolution changed before it ends.
constexpr bool IsInternalTowFailure(int code) {
  return code >= kNoShipsAtPosition && code <= kOneShipLeftInRing;
}

// 15, 16 and 19: the error block goes to the screen only.
constexpr bool IsLogFailure(int code) {
  return code == kOpenLogFile || code == kWriteLogFile || code == kCloseLogFile;
}

// The process's exit code for `code`: -1, the usage screen's, is 255.
constexpr int ExitCodeOf(int code) { return code & 0xFF; }
