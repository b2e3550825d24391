/*
 * Checks ParseJson from both sides: one document mixing the value kinds must come back with the
 * right types and contents, and malformed or too deeply nested texts must be refused. Members are
 * reached through Find, which gives null for an absent name.
 */
#include "run/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseJson, ReadsTheShapesOfAReportLine) {
  JsonValue v;
  ASSERT_TRUE(ParseJson(R"( {"record":"decision","x":-5,"ok":true,"no":false,"owner":null,
      "big":-1180591620717411303424,"f":1.5e3,"s":"a\"b\\c\/\u00e9\ud83d\ude00\t",
      "changes":[{"ship":11,"before":7},[]],"e":{}} )",
                        v));
  ASSERT_EQ(v.type, JsonValue::Type::kObject);
  EXPECT_TRUE(v.Find("record")->IsString("decision"));
  EXPECT_TRUE(v.Find("x")->integral);
  EXPECT_EQ(v.Find("x")->integer, -5);
  EXPECT_EQ(v.Find("ok")->type, JsonValue::Type::kBool);
  EXPECT_TRUE(v.Find("ok")->boolean);
  EXPECT_FALSE(v.Find("no")->boolean);
  EXPECT_EQ(v.Find("owner")->type, JsonValue::Type::kNull);
  // Numbers beyond 64 bits or with a fraction are numbers, not integers.
  EXPECT_EQ(v.Find("big")->type, JsonValue::Type::kNumber);
  EXPECT_FALSE(v.Find("big")->integral);
  EXPECT_FALSE(v.Find("f")->integral);
  EXPECT_EQ(v.Find("s")->text, "a\"b\\c/\xc3\xa9\xf0\x9f\x98\x80\t");
  const JsonValue* changes = v.Find("changes");
  // Asserted, since the next lines index items 0 and 1.
  ASSERT_EQ(changes->items.size(), 2U);
  EXPECT_EQ(changes->items[0].Find("before")->integer, 7);
  EXPECT_EQ(changes->items[1].type, JsonValue::Type::kArray);
  EXPECT_EQ(v.Find("missing"), nullptr);
  EXPECT_EQ(changes->Find("ship"), nullptr);  // an array has no members
}

TEST(ParseJson, RefusesWhatIsNoSingleJsonValue) {
  // The brackets balance, so only the depth can cause the refusal; 60 levels pass below.
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  for (const std::string& text : std::vector<std::string>{
           "",        " ",         "{",           "{\"a\":1",    "{\"a\" 1}", "{\"a\":1,}",
           "[1,]",    "[1 2]",     "{a:1}",       "tru",         "nul",       "01",
           "-",       "1.",        "1e",          "+1",          "\"open",    "\"tab\there\"",
           "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "{} {}",     "1 2",
           deep}) {
    JsonValue v;
    EXPECT_FALSE(ParseJson(text, v)) << text;
  }
  JsonValue v;
  EXPECT_TRUE(ParseJson(std::string(60, '[') + std::string(60, ']'), v));
  // The largest signed 64-bit value stays an integer; one more still parses, but must clear the
  // flag left in the reused v.
  EXPECT_TRUE(ParseJson("9223372036854775807", v));
  EXPECT_TRUE(v.integral);
  EXPECT_TRUE(ParseJson("9223372036854775808", v));
  EXPECT_FALSE(v.integral);
}

}  // namespace
