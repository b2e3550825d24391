/*
 * Checks bytes and column together: within a test, each call on the one cursor starts where the
 * last left it.
 */
#include "platform/console_cursor.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleCursor, WrapsAfterTheLastColumn) {
  ConsoleCursor cursor;
  const std::string eighty(80, 'x');
  EXPECT_EQ(cursor.Text(eighty), eighty + "\n");  // the cursor moved by itself
  EXPECT_TRUE(cursor.AtLineStart());
  EXPECT_EQ(cursor.Line("next"), "next\n");
  // 79 characters stop one short of the edge, so the single z below fills the row and brings the
  // line end.
  EXPECT_EQ(cursor.Text(std::string(79, 'y')), std::string(79, 'y'));
  EXPECT_FALSE(cursor.AtLineStart());
  EXPECT_EQ(cursor.Text("z"), "z\n");
  // column_ is 0 here, yet empty text must not add a second line end.
  EXPECT_EQ(cursor.Text(""), "");
}

TEST(ConsoleCursor, FreshLineOnlyWhenNotAtColumnOne) {
  ConsoleCursor cursor;
  EXPECT_EQ(cursor.FreshLine(), "");
  EXPECT_EQ(cursor.Text("Press"), "Press");
  EXPECT_EQ(cursor.FreshLine(), "\n");
  EXPECT_EQ(cursor.FreshLine(), "");
  EXPECT_EQ(cursor.Line("done"), "done\n");
  EXPECT_EQ(cursor.FreshLine(), "");
}

}  // namespace
