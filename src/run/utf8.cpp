#include "run/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The bytes a sequence led by `lead` takes, and the range its second byte
// must be in: the narrower ranges after E0, ED, F0 and F4 keep out overlong
// forms, surrogates and code points beyond U+10FFFF.
struct Lead {
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Lead LeadOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// How many bytes from the start of `bytes` belong to the sequence it starts,
// valid or cut short: at least 1.
size_t Piece(std::string_view bytes, bool& valid) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  valid = lead < 0x80;
  if (valid) return 1;
  const Lead shape = LeadOf(lead);
  if (shape.length == 0) return 1;
  size_t taken = 1;
  while (taken < shape.length && taken < bytes.size()) {
    const auto next = static_cast<unsigned char>(bytes[taken]);
    const unsigned char low = taken == 1 ? shape.low : 0x80;
    const unsigned char high = taken == 1 ? shape.high : 0xBF;
    if (next < low || next > high) break;
    ++taken;
  }
  valid = taken == shape.length;
  return taken;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  bool valid = false;
  const size_t length = Piece(bytes, valid);
  return valid ? length : 0;
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t length = Utf8SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string Utf8ForDisplay(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    bool valid = false;
    const size_t length = Piece(bytes, valid);
    if (valid) {
      out += bytes.substr(0, length);
    } else {
      out += kReplacement;
    }
    bytes.remove_prefix(length);
  }
  return out;
}
