#include "run/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf8, TellsValidSequencesFromAllOthers) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"/home/host/games/game1", true},
      {"\xC3\xA9", true},           // é
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xED\x9F\xBF", true},       // U+D7FF, below the surrogates
      {"g\xFF", false},             // never a byte of UTF-8
      {"\xC0\xAF", false},          // '/' in an overlong form
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // U+D800, a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},  // a continuation without its lead
      {"\xC3", false},  // cut short
      {"\xE2\x82", false},
      {"\xE2\x82x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, ReplacesEachLargestInvalidPieceByOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/g/game1", "/g/game1"},    {"/g\xC3\xA9/x", "/g\xC3\xA9/x"},
      {"g\xFF", "g" + r},          {"\xC0\xAF", r + r},  // C0 starts nothing, AF continues nothing
      {"\xED\xA0\x80", r + r + r},                       // ED takes no A0: three pieces
      {"\xE2\x82/", r + "/"},                            // one piece cut short
      {"\xF0\x9F\x98", r},         {"a\x80\x80z", "a" + r + r + "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ForDisplay(c.bytes), c.shown) << c.bytes;
}

}  // namespace
