/*
 * Supplies the program's fixed wording and the two helpers that shape text around it. The
 * functions share no state and can be called in any order. Messages are returned as views of
 * string literals, so a caller may keep them as long as it likes, while lines that are put
 * together come back as strings of their own.
 */
#include "run/messages.h"

#include <algorithm>

const std::array<std::string_view, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Works on bytes and asks no locale, so the bytes of UTF-8 letters beyond ASCII pass through as
// they are.
std::string ToLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A width of 0 or less means no field: -17 with width 0 gives "-17".
std::string IntToText(int16_t value, int width) {
  std::string text = std::to_string(value);
  // The cap comes before the test for size, so a width of 30 gives a field of 20.
  width = std::min(width, 20);
  if (width <= 0) return text;
  size_t field = static_cast<size_t>(width);
  // The sign takes a place too: -1 in a field of 1 gives "+". Leaving here also keeps the
  // subtraction below from wrapping round.
  if (text.size() > field) return std::string(field, '+');
  return std::string(field - text.size(), ' ') + text;
}

std::string_view ErrorMessage(int code) {
  switch (code) {
    case kOpenShipFile: return "Error opening file 'ship.hst'.";
    case kReadShipFile: return "Error reading file 'ship.hst'.";
    case kWriteShipFile: return "Error writing to file 'ship.hst'.";
    case kOpenHullFile: return "Error opening file 'hullspec.dat'.";
    case kReadHullFile: return "Error reading file 'hullspec.dat'.";
    case kOpenLogFile: return "Error opening file 'Skyhaul.log'.";
    case kWriteLogFile: return "Error writing to file 'Skyhaul.log'.";
    case kCloseShipFile: return "Error closing file 'ship.hst'.";
    case kCloseHullFile: return "Error closing file 'hullspec.dat'.";
    case kCloseLogFile: return "Error closing file 'Skyhaul.log'.";
    case kNoShipsAtPosition: return "No ships at current position. This should not happen.";
    case kNegativeShipCount: return "Negative number of ships. This should not happen.";
    case kNeitherTowerNorTowed:
      return "Ship neither tower not being towed. This should not happen now.";
    case kTowedByTooFewTowers:
      return "Non-towing ship is towed by less than two towers. This should not happen now.";
    case kOneShipLeftInRing: return "Just one ship left in tow list. This should not happen now.";
    case kWriteReportFile: return "Error writing to the report file.";
    case kUndoRefused: return "Error taking back the run of the report file.";
    case kWritePictureFile: return "Error writing to the page file.";
    case kReportUnusable: return "Error reading the report file for the page.";
    // Positive codes without a case still get a text, so a failure is not reported in silence; 0
    // and negative codes give an empty one.
    default: return code > 0 ? "This error is not documented." : "";
  }
}

std::string ProgramCreditLine() {
  return std::string(kProgramName) +
         " is a host tool for VGA Planets with thanks to the game's author.";
}

std::string VersionLine() { return std::string(kProgramName) + " " + SKYHAUL_VERSION; }

const std::array<std::string_view, 4> kVersionNotice = {
    "Copyright (C) 2026 The Skyhaul developers",
    "License MIT: <https://opensource.org/licenses/MIT>",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};
