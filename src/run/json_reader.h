// A reader of JSON text (RFC 8259), enough to take back what the report
// wrote: objects, arrays, strings, numbers, true, false and null. Integers
// that fit 64 bits are kept as such; any other number is only known to be one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

struct JsonValue {
  enum class Type : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  bool integral = false;  // a number that is an integer of 64 bits, held in `integer`
  int64_t integer = 0;
  std::string text;  // a string, its escapes resolved; a number as written
  std::vector<JsonValue> items;
  // An object's members in the order of the text: names and values side by
  // side, since a pair cannot hold the type it is part of.
  std::vector<std::string> names;
  std::vector<JsonValue> values;

  // The member `key` of an object; null when there is none or this is no object.
  const JsonValue* Find(std::string_view key) const;
  bool IsString(std::string_view expected) const {
    return type == Type::kString && text == expected;
  }
};

// Reads `text` as exactly one JSON value, blanks around it allowed; a status
// of FileProblem::kNotJson for anything else, such as a value inside more
// than 64 arrays and objects (65 of them nested in one another are taken, the
// innermost empty, and 66 refused), a string that is no valid UTF-8 or an
// object with two members of one name.
Result<JsonValue> ParseJson(std::string_view text);
