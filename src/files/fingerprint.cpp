#include "files/fingerprint.h"

#include <algorithm>

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

uint64_t Fold(uint64_t hash, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= kPrime;
  }
  return hash;
}

// Both hashes over the same bytes: two chains of multiplications that the
// processor works on side by side, for the time of one.
void FoldBoth(uint64_t& first, uint64_t& second, std::span<const uint8_t> bytes) {
  uint64_t a = first;
  uint64_t b = second;
  for (uint8_t byte : bytes) {
    a = (a ^ byte) * kPrime;
    b = (b ^ byte) * kPrime;
  }
  first = a;
  second = b;
}

void FoldEach(uint64_t& first, std::span<const uint8_t> first_bytes, uint64_t& second,
              std::span<const uint8_t> second_bytes) {
  uint64_t a = first;
  uint64_t b = second;
  for (size_t i = 0; i < first_bytes.size(); ++i) {
    a = (a ^ first_bytes[i]) * kPrime;
    b = (b ^ second_bytes[i]) * kPrime;
  }
  first = a;
  second = b;
}

}  // namespace

ReadAndSaved FingerprintsOf(const ShipFileFrame& frame, const ShipTable& ships,
                            std::span<const RecordChange> changes) {
  // The changes by ship, each ship's in the order they were made.
  std::vector<RecordChange> by_ship(changes.begin(), changes.end());
  std::stable_sort(by_ship.begin(), by_ship.end(),
                   [](const RecordChange& a, const RecordChange& b) { return a.ship < b.ship; });
  const std::span<const uint8_t> records = ships.RecordBytes();
  uint64_t read = Fold(kOffsetBasis, frame.head);
  uint64_t saved = read;
  size_t done = 0;  // bytes of the records hashed
  for (size_t first = 0; first < by_ship.size();) {
    const int16_t ship = by_ship[first].ship;
    size_t last = first;
    while (last < by_ship.size() && by_ship[last].ship == ship) ++last;
    if (IsShipNumber(ships, ship)) {
      const size_t at = static_cast<size_t>(ship - 1) * kShipRecordSize;
      FoldBoth(read, saved, records.subspan(done, at - done));
      ShipRecord before = ships[ship];
      for (size_t i = last; i > first; --i)
        SetField(before, by_ship[i - 1].field, by_ship[i - 1].before);
      FoldEach(read, before.bytes, saved, records.subspan(at, kShipRecordSize));
      done = at + kShipRecordSize;
    }
    first = last;
  }
  FoldBoth(read, saved, records.subspan(done));
  FoldBoth(read, saved, frame.tail);
  const uint64_t size = frame.head.size() + records.size() + frame.tail.size();
  return {{size, read}, {size, saved}};
}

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
  hash = value;
  return true;
}
