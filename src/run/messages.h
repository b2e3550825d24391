// The fixed texts of the program and the one way numbers enter them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/exit_codes.h"

inline constexpr std::string_view kProgramName = "Skyhaul";

extern const std::array<std::string_view, 12> MonthNames;

// The decimal text of `value`; with a width of 1 to 20, right-aligned in a
// field of that width, or that many '+' where the number does not fit.
std::string IntToText(int16_t value, int width);

// `text` with the letters A to Z made lower case, and nothing else changed.
std::string ToLowerAscii(std::string text);

// The message of an error code; empty for 0 and below.
std::string_view ErrorMessage(int code);

// The line that names the program; it opens both the log and the usage screen.
std::string ProgramCreditLine();

// "Skyhaul " and the version, as --version shows it first.
std::string VersionLine();

// What --version shows after that line: the copyright, the licence and that
// there is no warranty, a line each.
extern const std::array<std::string_view, 4> kVersionNotice;
