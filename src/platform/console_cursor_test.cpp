/*
 * Checks the bytes a ConsoleCursor adds, through helpers that give each step an empty buffer and
 * so return only that step's bytes. The cursor itself carries its column from step to step, so the
 * expectations depend on their order.
 */
#include "platform/console_cursor.h"

#include <gtest/gtest.h>

namespace {

// The bytes each step adds.
std::string Text(ConsoleCursor& cursor, std::string_view text) {
  GatheredText out;
  cursor.AddText(out, text);
  return std::string(out.View());
}

std::string Line(ConsoleCursor& cursor, std::string_view text) {
  GatheredText out;
  cursor.AddLine(out, text);
  return std::string(out.View());
}

std::string FreshLine(ConsoleCursor& cursor) {
  GatheredText out;
  cursor.AddFreshLine(out);
  return std::string(out.View());
}

// Whether the cursor is at column 1, asked of a copy, which is left alone.
bool AtLineStart(ConsoleCursor cursor) { return FreshLine(cursor).empty(); }

TEST(ConsoleCursor, WrapsAfterTheLastColumn) {
  ConsoleCursor cursor;
  const std::string eighty(80, 'x');
  EXPECT_EQ(Text(cursor, eighty), eighty + "\n");  // the cursor moved by itself
  EXPECT_TRUE(AtLineStart(cursor));
  EXPECT_EQ(Line(cursor, "next"), "next\n");
  EXPECT_EQ(Text(cursor, std::string(79, 'y')), std::string(79, 'y'));
  EXPECT_FALSE(AtLineStart(cursor));
  EXPECT_EQ(Text(cursor, "z"), "z\n");
  // Empty text returns before the column check; without that, column 0 would add a second line end
  // here.
  EXPECT_EQ(Text(cursor, ""), "");
}

TEST(ConsoleCursor, FreshLineOnlyWhenNotAtColumnOne) {
  ConsoleCursor cursor;
  EXPECT_EQ(FreshLine(cursor), "");
  EXPECT_EQ(Text(cursor, "Press"), "Press");
  EXPECT_EQ(FreshLine(cursor), "\n");
  EXPECT_EQ(FreshLine(cursor), "");
  // AddLine sets the column back to 0, so no fresh line is due afterwards.
  EXPECT_EQ(Line(cursor, "done"), "done\n");
  EXPECT_EQ(FreshLine(cursor), "");
}

}  // namespace
