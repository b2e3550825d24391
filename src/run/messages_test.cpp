/*
 * Checks the fixed texts and the number formatter against literals written out here, so a change
 * of wording has to be made in both places. The formatter and the messages are tested from tables
 * of cases, the month names and the credit line directly. The tests share no state and can run in
 * any order.
 */
#include "run/messages.h"

#include <gtest/gtest.h>

namespace {

// The cases cover both ends of int16_t, padding, a number too wide for its field, and the cap on
// the width.
TEST(IntToText, WidthsAndSigns) {
  struct Case {
    int16_t value;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "0"},
      {-17, 0, "-17"},
      {42, 5, "   42"},
      {500, 2, "++"},
      {-32768, 0, "-32768"},
      {32767, 0, "32767"},
      {7, 1, "7"},
      {-1, 1, "+"},
      {12, 30, "                  12"},  // a width above 20 counts as 20
  };
  for (const Case& c : cases) {
    // The value and width are printed on failure, since the loop gives the cases no names.
    EXPECT_EQ(IntToText(c.value, c.width), c.text) << c.value << " width " << c.width;
  }
}

// Every message, written out here: a changed word in the program fails.
TEST(ErrorMessage, EveryCodeHasItsText) {
  // Codes are given as plain numbers, not by their constants, so renumbering a constant fails here
  // as well.
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {10, "Error opening file 'ship.hst'."},
      {11, "Error reading file 'ship.hst'."},
      {12, "Error writing to file 'ship.hst'."},
      {13, "Error opening file 'hullspec.dat'."},
      {14, "Error reading file 'hullspec.dat'."},
      {15, "Error opening file 'Skyhaul.log'."},
      {16, "Error writing to file 'Skyhaul.log'."},
      {17, "Error closing file 'ship.hst'."},
      {18, "Error closing file 'hullspec.dat'."},
      {19, "Error closing file 'Skyhaul.log'."},
      {20, "No ships at current position. This should not happen."},
      {21, "Negative number of ships. This should not happen."},
      {22, "Ship neither tower not being towed. This should not happen now."},
      {23, "Non-towing ship is towed by less than two towers. This should not happen now."},
      {24, "Just one ship left in tow list. This should not happen now."},
      {1, "This error is not documented."},
      {5, "This error is not documented."},
      {9, "This error is not documented."},
      {25, "Error writing to the report file."},
      {26, "Error taking back the run of the report file."},
      {27, "Error writing to the page file."},
      {28, "Error reading the report file for the page."},
      {29, "This error is not documented."},
      {99, "This error is not documented."},
      {32767, "This error is not documented."},
      {0, ""},
      {-1, ""},
      {-32768, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorMessage(c.code), c.message) << c.code;
    // Holds messages to 80 characters; the longest, of code 23, has 77.
    EXPECT_LE(ErrorMessage(c.code).size(), 80U) << c.code;
  }
}

TEST(MonthNames, JanuaryToDecember) {
  const char* const names[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
  // An assertion that stops the test, because the loop below indexes twelve entries.
  ASSERT_EQ(MonthNames.size(), 12U);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(MonthNames[i], names[i]) << "month " << i + 1;
    EXPECT_LE(MonthNames[i].size(), 12U);
  }
}

TEST(ProgramCreditLine, NameThenTheToolThenTheCredit) {
  EXPECT_EQ(ProgramCreditLine(),
            "Skyhaul is a host tool for VGA Planets with thanks to the game's author.");
}

}  // namespace
