#include "files/data_files.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// The ships a file holds, given the bytes that follow its head: 999 when
// there are enough for them, else 500, or 0 when even those are not there.
int16_t ShipCountOf(int64_t record_bytes) {
  if (record_bytes >= ShipRecordsSize(kLargeShipCount)) return kLargeShipCount;
  if (record_bytes >= ShipRecordsSize(kStandardShipCount)) return kStandardShipCount;
  return 0;
}

// Reads from the file's position to its end.
bool ReadToEnd(FileSystem& files, FileHandle file, std::vector<uint8_t>& bytes) {
  constexpr size_t kChunkSize = size_t{64} * 1024;
  for (;;) {
    const size_t had = bytes.size();
    bytes.resize(had + kChunkSize);
    const int64_t got = files.Read(file, std::span<uint8_t>(bytes.data() + had, kChunkSize));
    if (got < 0) return false;
    bytes.resize(had + static_cast<size_t>(got));
    if (got < static_cast<int64_t>(kChunkSize)) return true;
  }
}

// The head and the tail of the open ship.hst around the `count` records read.
bool ReadFrame(FileSystem& files, FileHandle file, int16_t count, ShipFileFrame& frame) {
  frame.head.assign(kShipFileHeadSize, 0);
  frame.tail.clear();
  return files.Seek(file, 0) && files.Read(file, frame.head) == kShipFileHeadSize &&
         files.Seek(file, static_cast<uint64_t>(ShipFileSize(count))) &&
         ReadToEnd(files, file, frame.tail);
}

FileFailure LoadShips(FileSystem& files, const SearchPlaces& places, ShipTable& ships,
                      GameFileFacts* facts) {
  bool positioned = false;
  FileHandle file =
      OpenDataFile(files, places, kShipFileName, OpenMode::kRead, kShipFileHeadSize, positioned);
  if (file == kNoFile) return kOpenShipFile;
  // The records go straight into the table; what a short file leaves there
  // belongs to no ship.
  const int16_t count =
      positioned ? ShipCountOf(files.Read(file, ships.RecordBytes(kMaxShipCount))) : 0;
  if (count == 0) {
    files.Close(file);
    return kReadShipFile;
  }
  ships.count = count;
  if (facts != nullptr) {
    facts->ship_path = files.FullPath(file);
    if (!ReadFrame(files, file, count, facts->frame)) {
      files.Close(file);
      return kReadShipFile;
    }
  }
  if (!files.Close(file)) return kCloseShipFile;
  return kNoFileFailure;
}

FileFailure LoadHulls(FileSystem& files, const SearchPlaces& places, GameTables& game,
                      GameFileFacts* facts) {
  bool positioned = false;
  FileHandle file = OpenDataFile(files, places, kHullFileName, OpenMode::kRead, 0, positioned);
  if (file == kNoFile) return kOpenHullFile;
  if (facts != nullptr) facts->hull_path = files.FullPath(file);
  std::array<uint8_t, kHullFileSize> records;  // wholly read before it is used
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

// A step of the replacement as the save's failure: the code of a step that
// failed. A step the place refused sets `refused`: ship.hst is then untouched
// and still open, and the records go into it in place instead.
FileFailure Outcome(ReplaceStatus status, FileFailure code, bool& refused) {
  if (status == ReplaceStatus::kRefused) refused = true;
  return status == ReplaceStatus::kDone ? kNoFileFailure : code;
}

// Copies the old file's head, then the table's records, then whatever
// followed the old records, into the replacement.
FileFailure WriteReplacement(FileSystem& files, const ShipTable& ships, FileHandle original,
                             FileHandle replacement, bool& refused) {
  std::array<uint8_t, kShipFileHeadSize> head{};  // a file shorter than its head reads as zeros
  if (!files.Seek(original, 0) || files.Read(original, head) < 0) return kReadShipFile;
  if (FileFailure failure =
          Outcome(files.WriteReplacement(replacement, head), kWriteShipFile, refused)) {
    return failure;
  }
  if (FileFailure failure = Outcome(files.WriteReplacement(replacement, ships.RecordBytes()),
                                    kWriteShipFile, refused)) {
    return failure;
  }
  if (!files.Seek(original, static_cast<uint64_t>(ShipFileSize(ships.count)))) {
    return kReadShipFile;
  }
  // Not zeroed: only what a read puts there is written.
  constexpr size_t kChunkSize = size_t{64} * 1024;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
  const std::span<uint8_t> chunk(buffer.get(), kChunkSize);
  for (;;) {
    int64_t got = files.Read(original, chunk);
    if (got < 0) return kReadShipFile;
    if (got == 0) break;
    std::span<const uint8_t> part(chunk.data(), static_cast<size_t>(got));
    if (FileFailure failure =
            Outcome(files.WriteReplacement(replacement, part), kWriteShipFile, refused)) {
      return failure;
    }
    if (got < static_cast<int64_t>(chunk.size())) break;
  }
  return kNoFileFailure;
}

// On success ship.hst is wholly new and closed. On a failure it is as it
// was; it is closed, unless the place refused a step (`refused`).
FileFailure ReplaceShipFile(FileSystem& files, const ShipTable& ships, FileHandle original,
                            FileHandle replacement, bool& refused) {
  FileFailure failure = WriteReplacement(files, ships, original, replacement, refused);
  if (failure == kNoFileFailure) {
    failure = Outcome(files.FinishReplacement(original, replacement), kWriteShipFile, refused);
  }
  if (failure == kNoFileFailure) {
    failure = Outcome(files.CommitReplacement(original, replacement), kCloseShipFile, refused);
    if (failure == kNoFileFailure) return kNoFileFailure;
  }
  files.DiscardReplacement(replacement);
  if (!refused) files.Close(original);
  return failure;
}

// Nothing ends the process while it lives.
class RewriteInPlace {
 public:
  explicit RewriteInPlace(FileSystem& files) : files_(files) { files_.BeginRewriteInPlace(); }
  ~RewriteInPlace() { files_.EndRewriteInPlace(); }
  RewriteInPlace(const RewriteInPlace&) = delete;
  RewriteInPlace& operator=(const RewriteInPlace&) = delete;

 private:
  FileSystem& files_;
};

// The records go into ship.hst where it is, with one write: they lie
// together in the table as in the file. A file-size limit that would stop the
// write part of the way is found first, so that the file is left untouched.
FileFailure RewriteShipFileInPlace(FileSystem& files, const ShipTable& ships, FileHandle file,
                                   bool positioned) {
  // Records written at an unknown position would damage the file.
  if (!positioned || !files.SizeLimitAllows(static_cast<uint64_t>(ShipFileSize(ships.count)))) {
    files.Close(file);
    return kWriteShipFile;
  }
  const RewriteInPlace rewrite(files);
  const std::span<const uint8_t> records = ships.RecordBytes();
  if (files.Write(file, records) != static_cast<int64_t>(records.size()) || !files.Sync(file)) {
    files.Close(file);
    return kWriteShipFile;
  }
  if (!files.Close(file)) return kCloseShipFile;
  return kNoFileFailure;
}

}  // namespace

FileHandle OpenDataFile(FileSystem& files, const SearchPlaces& places, std::string_view name,
                        OpenMode mode, uint16_t position, bool& positioned) {
  const std::string_view tries[] = {places.MatchDir, places.GameDir, {}};
  for (std::string_view dir : tries) {
    FileHandle file = files.OpenExisting(dir, name, mode);
    if (file == kNoFile) continue;
    positioned = files.Seek(file, position);
    return file;
  }
  return kNoFile;
}

FileFailure LoadGameFiles(FileSystem& files, const SearchPlaces& places, GameTables& game,
                          GameFileFacts* facts) {
  if (FileFailure failure = LoadShips(files, places, game.ships, facts)) return failure;
  return LoadHulls(files, places, game, facts);
}

FileFailure SaveShipFile(FileSystem& files, const SearchPlaces& places, const ShipTable& ships) {
  bool positioned = false;
  FileHandle file = OpenDataFile(files, places, kShipFileName, OpenMode::kReadWrite,
                                 kShipFileHeadSize, positioned);
  if (file == kNoFile) return kOpenShipFile;
  files.RemoveStaleReplacements(file);
  FileHandle replacement = files.CreateReplacement(file);
  if (replacement != kNoFile) {
    bool refused = false;
    FileFailure failure = ReplaceShipFile(files, ships, file, replacement, refused);
    if (!refused) return failure;
    positioned = files.Seek(file, kShipFileHeadSize);
  }
  return RewriteShipFileInPlace(files, ships, file, positioned);
}
