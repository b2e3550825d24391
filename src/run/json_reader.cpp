/*
 * Parses a whole JSON text into a tree of JsonValue by recursive descent, strictly: one value,
 * with nothing but blanks around it. ParseJson runs a Reader over the text; Value looks at one
 * character and hands over to the method for that kind, and Object and Array call Value again for
 * what they hold. The methods share one position, which moves only forward, and a false from one
 * of them ends the whole parse. Strings and names are copied into the tree, so it does not depend
 * on the text afterwards.
 */
#include "run/json_reader.h"

#include <algorithm>
#include <charconv>

#include "run/utf8.h"

namespace {

// The most arrays and objects a value may be inside: the text's own value
// is at depth 0.
constexpr int kMaxDepth = 64;

// Serves one parse: the position is never set back, and after a failure it stays wherever the
// parse stopped.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Document(JsonValue& value) {
    SkipBlanks();
    if (!Value(value, 0)) return false;
    SkipBlanks();
    // Anything left over refuses the text, so "1 2" fails though "1" alone is a value.
    return at_ == text_.size();
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  // The '\0' at the end matches no character the callers look for, so a text cut short fails in
  // their ordinary checks.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }

  // Checks no boundary after the word: in "truex" it takes "true", and the caller then refuses the
  // "x".
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    // Bounds the recursion, and so the stack, whatever the text. A value inside 64 arrays is at
    // depth 64 and is read; one inside 65 is refused.
    if (depth > kMaxDepth) return false;
    switch (Peek()) {
      case '{': return Object(value, depth);
      case '[': return Array(value, depth);
      case '"': value.type = JsonValue::Type::kString; return String(value.text);
      case 't':
        value.type = JsonValue::Type::kBool;
        value.boolean = true;
        return Literal("true");
      case 'f': value.type = JsonValue::Type::kBool; return Literal("false");
      case 'n': value.type = JsonValue::Type::kNull; return Literal("null");
      // Stray characters and the end of the text come here too, and fail in Number for want of a
      // digit.
      default: return Number(value);
    }
  }

  bool Object(JsonValue& value, int depth) {
    value.type = JsonValue::Type::kObject;
    ++at_;
    SkipBlanks();
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    // After a comma the loop demands another name, so {"a":1,} is refused. The name at index i
    // belongs to the value at index i.
    for (;;) {
      SkipBlanks();
      std::string name;
      // The quote must be seen first, as String steps over one character without looking at it.
      if (Peek() != '"' || !String(name)) return false;
      SkipBlanks();
      if (Peek() != ':') return false;
      ++at_;
      SkipBlanks();
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.names.push_back(std::move(name));
      value.values.push_back(std::move(member));
      SkipBlanks();
      if (Peek() == '}') {
        ++at_;
        return !HasDuplicateNames(value.names);
      }
      if (Peek() != ',') return false;
      ++at_;
    }
  }

  // Readers differ over which of two members of one name counts (the first,
  // or the last as jq takes it), so a text that has them means nothing sure.
  static bool HasDuplicateNames(const std::vector<std::string>& names) {
    // Views are sorted instead of the names themselves, whose order must go on matching that of
    // the values.
    std::vector<std::string_view> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }

  bool Array(JsonValue& value, int depth) {
    value.type = JsonValue::Type::kArray;
    ++at_;
    SkipBlanks();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      JsonValue item;
      // After a comma an item must follow: in [1,] Value meets the "]" and fails.
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      if (Peek() != ',') return false;
      ++at_;
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(uint32_t& unit) {
    // The position never passes the end of the text, so this subtraction cannot wrap round.
    if (text_.size() - at_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(text_[at_++]);
      if (digit < 0) return false;
      unit = (unit << 4) | static_cast<uint32_t>(digit);
    }
    return true;
  }

  // Expects no surrogate, which Escape has already combined or refused. For example 0xE9 takes two
  // bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Escape(std::string& out) {
    if (AtEnd()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t unit = 0;
    if (!Hex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint32_t low = 0;
      if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    AppendUtf8(out, unit);
    return true;
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (!AtEnd()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Control characters must be escaped in JSON. Without the cast, a byte from 0x80 up would be
      // negative where char is signed, and be refused here.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
      } else {
        // JSON text is UTF-8: a byte that starts no valid sequence is none.
        const size_t length = Utf8SequenceLength(text_.substr(at_ - 1));
        if (length == 0) return false;
        out += text_.substr(at_ - 1, length);
        // The first byte is already behind the position, so only the rest of the sequence is
        // skipped.
        at_ += length - 1;
      }
    }
    return false;
  }

  bool Digits() {
    const size_t start = at_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > start;
  }

  bool Number(JsonValue& value) {
    value.type = JsonValue::Type::kNumber;
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: of "01" only the "0" is taken, and the caller refuses the "1".
    if (Peek() == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    bool integer = true;
    if (Peek() == '.') {
      ++at_;
      if (!Digits()) return false;
      integer = false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return false;
      integer = false;
    }
    // The number is kept as it was spelled, so a fraction, an exponent or an integer too large for
    // the field loses nothing.
    value.text.assign(text_.data() + start, at_ - start);
    if (integer) {
      const char* first = text_.data() + start;
      const char* last = text_.data() + at_;
      const auto result = std::from_chars(first, last, value.integer);
      // Set only where the integer fits its field; one out of range is still a valid number, with
      // its text alone. 1.0 and 1e3 never get here, whole though their values are.
      value.integral = result.ec == std::errc() && result.ptr == last;
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// The pointer leads into this value, so it lasts only as long as the value stays unchanged. Null
// means no such member, or a value that is no object.
const JsonValue* JsonValue::Find(std::string_view key) const {
  if (type != Type::kObject) return nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return &values[i];
  }
  return nullptr;
}

Result<JsonValue> ParseJson(std::string_view text) {
  Result<JsonValue> read;
  // On failure the value may hold what was read up to that point, so the status must be checked
  // first.
  if (!Reader(text).Document(read.value)) read.status = Status(FileProblem::kNotJson);
  return read;
}
