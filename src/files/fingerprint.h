// The fingerprint of a ship.hst: its size and a 64-bit hash of all its bytes,
// by which a report tells the file a run read from the file it wrote, and an
// undo finds the file it may take back.
//
// The hash is FNV-1a of 64 bits (offset basis 0xcbf29ce484222325, prime
// 0x100000001b3) over every byte of the file in order, head, records and
// whatever follows them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/records.h"

struct Fingerprint {
  uint64_t size = 0;
  uint64_t hash = 0;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// The bytes of ship.hst around its records, as the run read them: the save
// keeps both as they are, so with the table they make the whole file.
struct ShipFileFrame {
  std::vector<uint8_t> head;
  std::vector<uint8_t> tail;  // whatever follows the records
};

// The fingerprint of the file that `frame` and the records of `ships` make.
Fingerprint FingerprintOf(const ShipFileFrame& frame, const ShipTable& ships);

// A field a run changed in one record, and its value before.
struct RecordChange {
  int16_t ship = 0;
  ShipField field = ShipField::Mission;
  int16_t before = 0;
};

// The fingerprints of the file as read and as the save writes it, in one
// pass: `ships` holds the new records, and the records as read are the same
// with every change of `changes` (in the order they were made, each ship
// from 1 to the table's count) taken back, last first.
struct ReadAndSaved {
  Fingerprint read;
  Fingerprint saved;
};
ReadAndSaved FingerprintsOf(const ShipFileFrame& frame, const ShipTable& ships,
                            std::span<const RecordChange> changes);
// The first of them alone, for a run that saves nothing.
Fingerprint ReadFingerprintOf(const ShipFileFrame& frame, const ShipTable& ships,
                              std::span<const RecordChange> changes);

// The hash as 16 lower-case hexadecimal digits, and back; false for any other
// text.
std::string HashText(uint64_t hash);
bool ParseHashText(std::string_view text, uint64_t& hash);
