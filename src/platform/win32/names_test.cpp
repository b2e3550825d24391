/*
 * Checks the name helpers that work on strings alone, so no file or folder has to exist.
 * HostDirectory, SplitCommandLine and HasStreamPart are driven by tables that pair an input with
 * its expected result, so a new case is one more row. The UTF-8 conversions are checked against a
 * fixed name and by a round trip.
 */
#include "names.h"

#include <gtest/gtest.h>

namespace {

TEST(HostDirectory, DropsBlanksAndDotsThatEndTheLastPart) {
  struct Case {
    const char* typed;
    const char* host;
  };
  // The rows with ".." and "." are parts of dots alone and stay whole. In "G:..\" the colon ends
  // the part, so the drive is not taken into it.
  const Case cases[] = {
      {"", ""},
      {"G:\\games\\trailing \\", "G:\\games\\trailing\\"},
      {"G:\\games\\trailing. . \\", "G:\\games\\trailing\\"},
      {"game1.\\", "game1\\"},
      {"a b.c\\", "a b.c\\"},
      {"G:\\games \\game1\\", "G:\\games \\game1\\"},  // only the last part
      {"..\\", "..\\"},
      {".\\", ".\\"},
      {"G:..\\", "G:..\\"},
      {"G:", "G:"},
      {"G:\\", "G:\\"},
      {"game1 /", "game1/"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostDirectory(c.typed), c.host) << c.typed;
}

TEST(SplitCommandLine, AsCmdUsersMeanIt) {
  struct Case {
    const wchar_t* line;
    std::vector<std::string> parameters;
  };
  // In the quoted rows the backslash before the closing quote stays a backslash, and the quote
  // still ends the stretch, so two quoted directories come out as two parameters.
  const Case cases[] = {
      {L"skyhaul.exe", {}},
      {L"\"C:\\Skyhaul\\skyhaul.exe\" /bf5  game1 ", {"/bf5", "game1"}},
      {L"skyhaul.exe \"C:\\My Games\\Game One\\\"", {"C:\\My Games\\Game One\\"}},
      {L"skyhaul.exe \"C:\\Games\\\" \"C:\\Games\\Game1\\\"",
       {"C:\\Games\\", "C:\\Games\\Game1\\"}},
      {L"skyhaul.exe C:\\\"My Games\"\\x\\ /no1", {"C:\\My Games\\x\\", "/no1"}},
      {L"skyhaul.exe --report \"\" \t game1", {"--report", "", "game1"}},
      {L"skyhaul.exe \\\\server\\share\\\\", {"\\\\server\\share\\\\"}},
      {L"skyhaul.exe \"\u0418\u0433\u0440\u0430\\\"", {"\u0418\u0433\u0440\u0430\\"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.parameters);
}

TEST(HasStreamPart, IsAColonInTheLastPart) {
  struct Case {
    const char* path;
    bool stream;
  };
  const Case cases[] = {
      {"report.jsonl:part", true},  {"C:\\games\\report.jsonl:part:$DATA", true},
      {"C:report.jsonl", false},    {"C:\\games\\report.jsonl", false},
      {"a:b\\report.jsonl", false}, {"report.jsonl", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasStreamPart(c.path), c.stream) << c.path;
}

TEST(WideName, KeepsEveryLetter) {
  // Holds letters of two and of three bytes in UTF-8, each of which becomes a single UTF-16 unit.
  const std::string name = "Z:\\games\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\\\xE6\xB8\xB8\xE6\x88\x8F";
  EXPECT_EQ(WideName(name), L"Z:\\games\\\u0418\u0433\u0440\u0430\\\u6E38\u620F");
  EXPECT_EQ(Utf8Name(WideName(name)), name);
}

}  // namespace
