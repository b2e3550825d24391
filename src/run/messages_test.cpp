#include "run/messages.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(IntToText(c.value, c.width), c.text) << c.value << " width " << c.width;
  }
}

TEST(ErrorMessage, EveryCodeHasItsText) {
  EXPECT_EQ(ErrorMessage(10), "Error opening file 'ship.hst'.");
  EXPECT_EQ(ErrorMessage(16), "Error writing to file 'Skyhaul.log'.");
  EXPECT_EQ(ErrorMessage(22), "Ship neither tower not being towed. This should not happen now.");
  EXPECT_EQ(ErrorMessage(23),
            "Non-towing ship is towed by less than two towers. This should not happen now.");
  EXPECT_EQ(ErrorMessage(5), "This error is not documented.");
  EXPECT_EQ(ErrorMessage(99), "This error is not documented.");
  EXPECT_EQ(ErrorMessage(0), "");
  EXPECT_EQ(ErrorMessage(-1), "");
  for (int code = 10; code <= 24; ++code) EXPECT_LE(ErrorMessage(code).size(), 80U) << code;
}

}  // namespace
