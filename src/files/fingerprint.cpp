#include "files/fingerprint.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

// The hash is one chain of multiplications, a byte after another, and its
// time is that chain's: the loops take eight bytes a step, so that the
// steps between the multiplications are few and the processor is free for
// the work around them.
constexpr size_t kStep = 8;

uint64_t Fold(uint64_t hash, std::span<const uint8_t> bytes) {
  const uint8_t* at = bytes.data();
  const uint8_t* const end = at + bytes.size();
  for (; end - at >= static_cast<ptrdiff_t>(kStep); at += kStep) {
    for (size_t i = 0; i < kStep; ++i) hash = (hash ^ at[i]) * kPrime;
  }
  for (; at != end; ++at) hash = (hash ^ *at) * kPrime;
  return hash;
}

// Both hashes over the same bytes: two chains of multiplications that the
// processor works on side by side, for the time of one.
void FoldBoth(uint64_t& first, uint64_t& second, std::span<const uint8_t> bytes) {
  uint64_t a = first;
  uint64_t b = second;
  const uint8_t* at = bytes.data();
  const uint8_t* const end = at + bytes.size();
  for (; end - at >= static_cast<ptrdiff_t>(kStep); at += kStep) {
    for (size_t i = 0; i < kStep; ++i) {
      a = (a ^ at[i]) * kPrime;
      b = (b ^ at[i]) * kPrime;
    }
  }
  for (; at != end; ++at) {
    a = (a ^ *at) * kPrime;
    b = (b ^ *at) * kPrime;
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

namespace {

// The fingerprint of the file as read, and with `kSaved` the one the save
// writes too (else that one is left empty): one pass, both hashes side by
// side.
template <bool kSaved>
ReadAndSaved Fingerprints(const ShipFileFrame& frame, const ShipTable& ships,
                          std::span<const RecordChange> changes) {
  // Each ship's changes, last made first, as a list through `next` that
  // starts at `last_of[ship]`: the changes are taken back in that order, and
  // the ships visited in the file's order, without sorting.
  constexpr int32_t kNone = -1;
  std::array<int32_t, kMaxShipCount + 1> last_of;
  last_of.fill(kNone);
  std::vector<int32_t> next(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    const int16_t ship = changes[i].ship;
    if (!IsShipNumber(ships, ship)) continue;
    next[i] = last_of[static_cast<size_t>(ship)];
    last_of[static_cast<size_t>(ship)] = static_cast<int32_t>(i);
  }
  const std::span<const uint8_t> records = ships.RecordBytes();
  uint64_t read = Fold(kOffsetBasis, frame.head);
  uint64_t saved = read;
  auto fold = [&](std::span<const uint8_t> bytes) {
    if constexpr (kSaved) {
      FoldBoth(read, saved, bytes);
    } else {
      read = Fold(read, bytes);
    }
  };
  size_t done = 0;  // bytes of the records hashed
  for (int ship = 1; ship <= ships.count; ++ship) {
    int32_t change = last_of[static_cast<size_t>(ship)];
    if (change == kNone) continue;
    const size_t at = static_cast<size_t>(ship - 1) * kShipRecordSize;
    fold(records.subspan(done, at - done));
    ShipRecord before = ships[ship];
    for (; change != kNone; change = next[static_cast<size_t>(change)]) {
      const RecordChange& taken_back = changes[static_cast<size_t>(change)];
      SetField(before, taken_back.field, taken_back.before);
    }
    if constexpr (kSaved) {
      FoldEach(read, before.bytes, saved, records.subspan(at, kShipRecordSize));
    } else {
      read = Fold(read, before.bytes);
    }
    done = at + kShipRecordSize;
  }
  fold(records.subspan(done));
  fold(frame.tail);
  const uint64_t size = frame.head.size() + records.size() + frame.tail.size();
  if constexpr (kSaved) return {{size, read}, {size, saved}};
  return {{size, read}, {}};
}

}  // namespace

ReadAndSaved FingerprintsOf(const ShipFileFrame& frame, const ShipTable& ships,
                            std::span<const RecordChange> changes) {
  return Fingerprints<true>(frame, ships, changes);
}

Fingerprint ReadFingerprintOf(const ShipFileFrame& frame, const ShipTable& ships,
                              std::span<const RecordChange> changes) {
  return Fingerprints<false>(frame, ships, changes).read;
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
