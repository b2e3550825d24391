/*
 * Checks GatheredText against a std::string built from the same parts while its buffer grows many
 * times, and checks that clearing leaves that buffer in place.
 */
#include "platform/gathered_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GatheredText, KeepsEveryPartInOrderAsItGrows) {
  GatheredText text;
  EXPECT_TRUE(text.empty());
  text.Append("");  // nothing, and no room taken for it
  EXPECT_TRUE(text.empty());
  text.Reserve(8);
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    const std::string line = "line " + std::to_string(i);
    text.Append(line, i % 2 == 0 ? "\r\n" : "\n");
    expected += line + (i % 2 == 0 ? "\r\n" : "\n");
  }
  text.Append("no end");
  expected += "no end";
  text.Append("", "\n");
  expected += "\n";
  EXPECT_EQ(std::string(text.View()), expected);
  EXPECT_EQ(text.size(), expected.size());
}

TEST(GatheredText, ClearingKeepsTheRoomForTheNextText) {
  GatheredText text;
  text.Reserve(64);
  text.Append("Found a tow pair: 1 towing 2.", "\r\n");
  // Both texts, 31 and 29 bytes with their ends, fit the 64 reserved, so the address must stay the
  // same.
  const char* room = text.View().data();
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.View(), "");
  text.Append("Ship 4 trying to tow itself.", "\n");
  EXPECT_EQ(text.View(), "Ship 4 trying to tow itself.\n");
  EXPECT_EQ(text.View().data(), room);
}

}  // namespace
