#include "files/data_files.h"

#include <array>
#include <string>
#include <vector>

namespace {

std::span<const uint8_t> RecordsOf(const ShipTable& ships) {
  return {ships.records.front().bytes.data(), static_cast<size_t>(ShipRecordsSize(ships.count))};
}

// The ships a file holds, given the bytes that follow its head: 999 when
// there are enough for them, else 500, or 0 when even those are not there.
int16_t ShipCountOf(int64_t record_bytes) {
  if (record_bytes >= ShipRecordsSize(kLargeShipCount)) return kLargeShipCount;
  if (record_bytes >= ShipRecordsSize(kStandardShipCount)) return kStandardShipCount;
  return 0;
}

FileFailure LoadShips(FileSystem& files, const SearchPlaces& places, ShipTable& ships) {
  bool positioned = false;
  FileHandle file = OpenDataFile(files, places, kShipFileName, kShipFileHeadSize, positioned);
  if (file == kNoFile) return kOpenShipFile;
  std::vector<uint8_t> records(static_cast<size_t>(ShipRecordsSize(kMaxShipCount)));
  const int16_t count = positioned ? ShipCountOf(files.Read(file, records)) : 0;
  if (count == 0) {
    files.Close(file);
    return kReadShipFile;
  }
  ships.count = count;
  for (int ship = 1; ship <= count; ++ship) {
    const uint8_t* record = records.data() + static_cast<size_t>((ship - 1) * kShipRecordSize);
    std::copy(record, record + kShipRecordSize, ships[ship].bytes.begin());
  }
  if (!files.Close(file)) return kCloseShipFile;
  return kNoFileFailure;
}

FileFailure LoadHulls(FileSystem& files, const SearchPlaces& places, GameTables& game) {
  bool positioned = false;
  FileHandle file = OpenDataFile(files, places, kHullFileName, 0, positioned);
  if (file == kNoFile) return kOpenHullFile;
  std::vector<uint8_t> records(kHullFileSize);
  if (!positioned || files.Read(file, records) != kHullFileSize) {
    files.Close(file);
    return kReadHullFile;
  }
  game.MaxEngines = 0;
  for (int hull = 1; hull <= kHullCount; ++hull) {
    const uint8_t* record = records.data() + static_cast<size_t>((hull - 1) * kHullRecordSize);
    HullInfo& info = game.hulls.hulls[static_cast<size_t>(hull - 1)];
    info.Engines = DecodeInt16(record + kHullEnginesOffset);
    if (info.Engines > game.MaxEngines) game.MaxEngines = info.Engines;
    info.Gravitonic = IsGravitonicHull(hull);
  }
  if (!files.Close(file)) return kCloseHullFile;
  return kNoFileFailure;
}

// Gives up a replacement; ship.hst stays as it was.
FileFailure AbandonSave(FileSystem& files, FileHandle original, FileHandle replacement,
                        FileFailure failure) {
  files.DiscardReplacement(replacement);
  if (original != kNoFile) files.Close(original);
  return failure;
}

// Copies the old file's head, then the table's records, then whatever
// followed the old records, into the replacement.
FileFailure WriteReplacement(FileSystem& files, const ShipTable& ships, FileHandle original,
                             FileHandle replacement) {
  std::array<uint8_t, kShipFileHeadSize> head{};  // a file shorter than its head reads as zeros
  if (!files.Seek(original, 0) || files.Read(original, head) < 0) return kReadShipFile;
  if (files.Write(replacement, head) != kShipFileHeadSize ||
      files.Write(replacement, RecordsOf(ships)) != ShipRecordsSize(ships.count)) {
    return kWriteShipFile;
  }
  if (!files.Seek(original, static_cast<uint64_t>(ShipFileSize(ships.count)))) {
    return kReadShipFile;
  }
  std::vector<uint8_t> chunk(size_t{64} * 1024);
  for (;;) {
    int64_t got = files.Read(original, chunk);
    if (got < 0) return kReadShipFile;
    if (got == 0) break;
    std::span<const uint8_t> part(chunk.data(), static_cast<size_t>(got));
    if (files.Write(replacement, part) != got) return kWriteShipFile;
    if (got < static_cast<int64_t>(chunk.size())) break;
  }
  return kNoFileFailure;
}

FileFailure ReplaceShipFile(FileSystem& files, const ShipTable& ships, FileHandle original,
                            FileHandle replacement) {
  if (FileFailure failure = WriteReplacement(files, ships, original, replacement)) {
    return AbandonSave(files, original, replacement, failure);
  }
  if (!files.Sync(replacement)) return AbandonSave(files, original, replacement, kWriteShipFile);
  if (!files.Close(original)) return AbandonSave(files, kNoFile, replacement, kCloseShipFile);
  if (!files.Close(replacement) || !files.CommitReplacement(original, replacement)) {
    return AbandonSave(files, kNoFile, replacement, kCloseShipFile);
  }
  return kNoFileFailure;
}

// Where ship.hst cannot be replaced, the records go into it in place; every
// write is made, and checked once after the last.
FileFailure RewriteShipFileInPlace(FileSystem& files, const ShipTable& ships, FileHandle file,
                                   bool positioned) {
  // Records written at an unknown position would damage the file.
  if (!positioned) {
    files.Close(file);
    return kWriteShipFile;
  }
  bool written = true;
  for (int ship = 1; ship <= ships.count; ++ship) {
    if (files.Write(file, ships[ship].bytes) != kShipRecordSize) written = false;
  }
  if (!written || !files.Sync(file)) {
    files.Close(file);
    return kWriteShipFile;
  }
  if (!files.Close(file)) return kCloseShipFile;
  return kNoFileFailure;
}

}  // namespace

FileHandle OpenDataFile(FileSystem& files, const SearchPlaces& places, std::string_view name,
                        uint16_t position, bool& positioned) {
  const std::string_view tries[] = {places.MatchDir, places.GameDir, {}};
  for (std::string_view dir : tries) {
    FileHandle file = files.OpenExisting(dir, name);
    if (file == kNoFile) continue;
    positioned = files.Seek(file, position);
    return file;
  }
  return kNoFile;
}

FileFailure LoadGameFiles(FileSystem& files, const SearchPlaces& places, GameTables& game) {
  if (FileFailure failure = LoadShips(files, places, game.ships)) return failure;
  return LoadHulls(files, places, game);
}

FileFailure SaveShipFile(FileSystem& files, const SearchPlaces& places, const ShipTable& ships) {
  bool positioned = false;
  FileHandle file = OpenDataFile(files, places, kShipFileName, kShipFileHeadSize, positioned);
  if (file == kNoFile) return kOpenShipFile;
  FileHandle replacement = files.CreateReplacement(file);
  if (replacement == kNoFile) return RewriteShipFileInPlace(files, ships, file, positioned);
  return ReplaceShipFile(files, ships, file, replacement);
}
