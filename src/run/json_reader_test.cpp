#include "run/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What ParseJson reads of `text`, into `v`; whether it was read. A text
// refused has the status of one that is no JSON, and no exit code: the
// reader does not know what the text was for.
bool Parsed(std::string_view text, JsonValue& v) {
  Result<JsonValue> read = ParseJson(text);
  v = std::move(read.value);
  if (!read.ok()) {
    EXPECT_EQ(read.status.problem, FileProblem::kNotJson) << text;
    EXPECT_EQ(read.status.code, 0) << text;
  }
  return read.ok();
}

TEST(ParseJson, ReadsTheShapesOfAReportLine) {
  JsonValue v;
  ASSERT_TRUE(Parsed(R"( {"record":"decision","x":-5,"ok":true,"no":false,"owner":null,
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
  ASSERT_EQ(changes->items.size(), 2U);
  EXPECT_EQ(changes->items[0].Find("before")->integer, 7);
  EXPECT_EQ(changes->items[1].type, JsonValue::Type::kArray);
  EXPECT_EQ(v.Find("missing"), nullptr);
  EXPECT_EQ(changes->Find("ship"), nullptr);  // an array has no members
}

TEST(ParseJson, RefusesWhatIsNoSingleJsonValue) {
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  for (const std::string& text : std::vector<std::string>{
           "",        " ",         "{",           "{\"a\":1",    "{\"a\" 1}", "{\"a\":1,}",
           "[1,]",    "[1 2]",     "{a:1}",       "tru",         "nul",       "01",
           "-",       "1.",        "1e",          "+1",          "\"open",    "\"tab\there\"",
           "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "{} {}",     "1 2",
           deep}) {
    JsonValue v;
    EXPECT_FALSE(Parsed(text, v)) << text;
  }
  JsonValue v;
  EXPECT_TRUE(Parsed(std::string(60, '[') + std::string(60, ']'), v));
  EXPECT_TRUE(Parsed("9223372036854775807", v));
  EXPECT_TRUE(v.integral);
  EXPECT_TRUE(Parsed("9223372036854775808", v));
  EXPECT_FALSE(v.integral);
}

// A value is taken inside at most 64 arrays and objects: 65 of them nested in
// one another, the innermost empty, and 64 around a number; one more is
// refused.
TEST(ParseJson, TakesAValueInsideAtMost64ArraysAndObjects) {
  auto arrays = [](int count, const std::string& inside) {
    return std::string(static_cast<size_t>(count), '[') + inside +
           std::string(static_cast<size_t>(count), ']');
  };
  // `count` objects, each the member "a" of the one around it.
  auto objects = [](int count, const std::string& inside) {
    std::string text;
    for (int i = 1; i < count; ++i) text += "{\"a\":";
    text += inside.empty() ? "{}" : "{\"a\":" + inside + "}";
    text.append(static_cast<size_t>(count - 1), '}');
    return text;
  };
  struct Case {
    std::string text;
    bool taken;
  };
  const std::vector<Case> cases = {
      {arrays(65, ""), true},
      {arrays(66, ""), false},
      {arrays(64, "1"), true},
      {arrays(65, "1"), false},
      {arrays(64, "\"s\""), true},
      {arrays(65, "\"s\""), false},
      {objects(65, ""), true},
      {objects(66, ""), false},
      {objects(64, "null"), true},
      {objects(65, "null"), false},
      {arrays(32, objects(33, "")), true},
      {arrays(33, objects(33, "")), false},
  };
  for (const Case& c : cases) {
    JsonValue v;
    EXPECT_EQ(Parsed(c.text, v), c.taken) << c.text;
  }
}

// Each escape JSON has, alone and between other text, as the bytes it stands for.
TEST(ParseJson, ResolvesEveryEscape) {
  struct Case {
    const char* escape;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {R"(\")", "\""},
      {R"(\\)", "\\"},
      {R"(\/)", "/"},
      {R"(\b)", "\b"},
      {R"(\f)", "\f"},
      {R"(\n)", "\n"},
      {R"(\r)", "\r"},
      {R"(\t)", "\t"},
      {R"(\u0000)", std::string(1, '\0')},
      {R"(\u001f)", "\x1f"},
      {R"(\u0041)", "A"},
      {R"(\u007F)", "\x7f"},
      {R"(\u0080)", "\xC2\x80"},
      {R"(\u07ff)", "\xDF\xBF"},
      {R"(\u0800)", "\xE0\xA0\x80"},
      {R"(\uFFFD)", "\xEF\xBF\xBD"},
      {R"(\uffff)", "\xEF\xBF\xBF"},
      {R"(\ud800\udc00)", "\xF0\x90\x80\x80"},
      {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"a", "z"}, {"\xC3\xA9", "\xE2\x82\xAC"}}) {
      std::string text = "\"";
      text += before;
      text += c.escape;
      text += after;
      text += '"';
      std::string expected = before;
      expected += c.bytes;
      expected += after;
      JsonValue v;
      ASSERT_TRUE(Parsed(text, v)) << c.escape;
      EXPECT_EQ(v.text, expected) << c.escape;
    }
  }
}

// JSON text is UTF-8, and an object names each member once.
TEST(ParseJson, RefusesTextThatIsNoUtf8AndMembersOfOneName) {
  for (const std::string& text : std::vector<std::string>{
           "\"g\xFF\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\x80\"",
           "\"cut \xE2\x82\"", "{\"a\xFF\":1}", "[1,\xC3\xA9]", R"({"a":1,"a":2})",
           R"({"a":1,"b":{"c":1,"c":1}})", R"({"a":1,"b":2,"\u0061":3})"}) {
    JsonValue v;
    EXPECT_FALSE(Parsed(text, v)) << text;
  }
  JsonValue v;
  ASSERT_TRUE(Parsed(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", v));
  ASSERT_TRUE(Parsed("\"\xF0\x9F\x98\x80 \xED\x9F\xBF\"", v));
  EXPECT_EQ(v.text, "\xF0\x9F\x98\x80 \xED\x9F\xBF");
}

}  // namespace
