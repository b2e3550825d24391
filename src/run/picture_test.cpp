/*
 * Checks the page maker through its two public functions, with reports built in memory and no
 * files touched. Report wraps at most one decision between a run record and an end record, and the
 * tests search the finished HTML for pieces that must or must not be there. The last test damages
 * such a report in several ways and pins the exact refusal for each.
 */
#include "run/picture.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlEscape, EveryCharacterThatCouldStartMarkup) {
  // Text that is already escaped is escaped again, so "&lt;" comes out as "&amp;lt;" and shows as
  // it was written. The nul is appended as a char because a literal would end at it; tab, nul and
  // 0x7f each become the three bytes of U+FFFD, while the two bytes of an accented letter pass
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"plain /g/game1/ship.hst", "plain /g/game1/ship.hst"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a & b \"c\" 'd'", "a &amp; b &quot;c&quot; &#39;d&#39;"},
      {"&lt;", "&amp;lt;"},
      {std::string("tab\tnul") + '\0' + "\x7f", "tab\xEF\xBF\xBDnul\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped) << text;
}

// A report as a run writes it, with room for the paths and a decision.
std::string Report(const std::string& path, const std::string& decision) {
  // Both arguments are pasted in as they are, so `path` must need no JSON escaping and `decision`
  // must be empty or one whole line with its newline: the end record counts 0 or 1 from that
  // alone. The field a_field_of_later stands for one the reader does not know and must accept.
  return "{\"record\":\"run\",\"schema\":1,\"version\":\"1.0.0\",\"started\":"
         "\"2027-01-02T05:12:40+01:00\",\"settings\":{\"one_engine_tow\":true,"
         "\"tow_cloaked_ships\":true,\"break_free_mode\":4},\"dry_run\":false,"
         "\"ship_file\":\"" +
         path + "/ship.hst\",\"hull_file\":\"" + path +
         "/hullspec.dat\",\"log_file\":null,\"ship_count\":500,\"ship_file_read\":{\"size\":53502,"
         "\"hash\":\"0123456789abcdef\"},\"a_field_of_later\":[1,{\"x\":2}]}\n" +
         decision + "{\"record\":\"end\",\"decisions\":" + (decision.empty() ? "0" : "1") +
         ",\"ship_file_written\":true,\"ship_file_saved\":{\"size\":53502,\"hash\":"
         "\"fedcba9876543210\"}}\n";
}

TEST(PictureFromReport, EveryTextOfTheReportIsEscaped) {
  const std::string hostile = "/g/<img src=x onerror=alert(1)>";
  const Result<std::string> picture = PictureFromReport(
      Report(hostile,
             "{\"record\":\"decision\",\"line\":\"<b>bold</b>\",\"kind\":\"pair\",\"x\":1,\"y\":2,"
             "\"ships\":[{\"ship\":1,\"owner\":1},{\"ship\":2,\"owner\":2}],\"changes\":[],"
             "\"players\":[1]}\n"),
      kEveryPlayer);
  ASSERT_TRUE(picture.ok()) << picture.status.reason;
  EXPECT_EQ(picture.value.find("<img"), std::string::npos);
  EXPECT_EQ(picture.value.find("<b>"), std::string::npos);
  // Finding no raw tag is not enough, since a page that dropped the text would pass too; the
  // escaped form must be present.
  EXPECT_NE(picture.value.find("/g/&lt;img src=x onerror=alert(1)&gt;/ship.hst"),
            std::string::npos);
  EXPECT_NE(picture.value.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(picture.value.find("--tow-cloaked --break-free=4"), std::string::npos);
}

// Strengths are shown as the report writes them, wider than 64 bits too.
TEST(PictureFromReport, StrengthsAsTheReportWritesThem) {
  // The strength is -2^70, below the -2^63 where a signed 64-bit integer ends, so every digit must
  // reach the page by another way.
  const Result<std::string> picture = PictureFromReport(
      Report("/g",
             "{\"record\":\"decision\",\"line\":\"Ship 21 losing a multiple tow.\",\"kind\":"
             "\"contest-lost\",\"x\":1,\"y\":2,\"ships\":[{\"ship\":21,\"owner\":3,\"strength\":"
             "-1180591620717411303424}],\"strengths\":[{\"ship\":21,\"strength\":"
             "-1180591620717411303424},{\"ship\":22,\"strength\":1304}],\"changes\":[{\"ship\":21,"
             "\"field\":\"Mission\",\"before\":7,\"after\":0},{\"ship\":21,\"field\":\"TowTarget\","
             "\"before\":20,\"after\":0}],\"players\":[3]}\n"),
      kEveryPlayer);
  ASSERT_TRUE(picture.ok()) << picture.status.reason;
  EXPECT_NE(picture.value.find("strength -1180591620717411303424"), std::string::npos);
  EXPECT_NE(picture.value.find("strength 1304"), std::string::npos);
  // Ship 20 appears only as the value of TowTarget before the change, so the tow drawn is the one
  // the ship had before it lost.
  EXPECT_NE(
      picture.value.find("data-tow-from=\"21\" data-tow-to=\"20\" data-outcome=\"contest-lost\""),
      std::string::npos);
}

TEST(PictureFromReport, AReportWithoutDecisions) {
  const Result<std::string> picture = PictureFromReport(Report("/g", ""), kEveryPlayer);
  ASSERT_TRUE(picture.ok()) << picture.status.reason;
  EXPECT_NE(picture.value.find("<span data-shown>0</span> of 0 decisions at 0 positions"),
            std::string::npos);
  EXPECT_EQ(picture.value.find("data-decision=\""), std::string::npos);
}

TEST(PictureFromReport, ReportsItRefuses) {
  const std::string good = Report("/g", "");
  const std::pair<std::string, std::string> cases[] = {
      {"", "it does not begin with the record of a run"},
      {"{}\n", "it does not begin with the record of a run"},
      {good.substr(0, good.find('\n') + 1), "it has no record of the run's end: it is cut short"},
      {"[1]\n" + good, "line 1 is no JSON object"},
      {good.substr(0, good.find('\n') + 1) + "{\"record\":\"decision\"}\n" +
           good.substr(good.find('\n') + 1),
       "it does not hold the decisions its end record counts"},
      {Report("/g",
              "{\"record\":\"decision\",\"line\":\"x\",\"kind\":\"new-kind\",\"x\":1,\"y\":2,"
              "\"ships\":[],\"changes\":[],\"players\":[]}\n"),
       "line 2 is no decision"},
  };
  for (const auto& [text, refusal] : cases) {
    const Result<std::string> picture = PictureFromReport(text, kEveryPlayer);
    EXPECT_FALSE(picture.ok());
    EXPECT_EQ(picture.status.code, 28) << text;
    EXPECT_EQ(picture.status.reason, refusal) << text;
    EXPECT_EQ(picture.value, "");
  }
}

}  // namespace
