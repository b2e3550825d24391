/*
 * Carries one running hash through head, records and tail, so they need no joined copy, and turns
 * a hash into fixed-width text and back.
 */
#include "files/fingerprint.h"

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

uint64_t Fold(uint64_t hash, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    // The XOR comes before the multiplication, which wraps modulo 2^64; the other order gives
    // different hashes.
    hash ^= byte;
    hash *= kPrime;
  }
  return hash;
}

}  // namespace

Fingerprint FingerprintOf(const ShipFileFrame& frame, const ShipTable& ships) {
  const std::span<const uint8_t> records = ships.RecordBytes();
  uint64_t hash = Fold(kOffsetBasis, frame.head);
  hash = Fold(hash, records);
  hash = Fold(hash, frame.tail);
  return {frame.head.size() + records.size() + frame.tail.size(), hash};
}

std::string HashText(uint64_t hash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the right, lowest digit first: 0xa1 puts 1 at index 15, a at 14.
  for (int i = 15; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kHex[hash & 0xF];
    hash >>= 4;
  }
  return text;
}

bool ParseHashText(std::string_view text, uint64_t& hash) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  // Set only once all 16 digits pass, so a refused text leaves `hash` unchanged.
  hash = value;
  return true;
}
