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

// The failure `code` of a step on `file`, with why the file system says it
// failed there.
Status FailedAt(FileSystem& files, FileHandle file, FileFailure code) {
  Status failure = files.FailureOf(file);
  if (failure.path.empty()) failure.path = files.FullPath(file);
  failure.code = code;
  return failure;
}

// A file found in none of the places.
Status NotFound(FileFailure code, std::vector<Status> tried) {
  Status failure;
  if (!tried.empty()) failure = tried.front();
  failure.places = std::move(tried);
  failure.code = code;
  return failure;
}

// A file shorter than its records: `length` bytes of the `needed`.
Status TooShort(FileSystem& files, FileHandle file, FileFailure code, int64_t length,
                int64_t needed) {
  Status failure(FileProblem::kTooShort, 0, files.FullPath(file));
  failure.length = length;
  failure.needed = needed;
  failure.code = code;
  return failure;
}

// The places `tried` before `file` was found that held a file of `name`.
void NotePassedOver(FileSystem& files, std::string_view name, FileHandle file,
                    const std::vector<FileError>& tried, std::vector<PassedOver>* passed_over) {
  if (passed_over == nullptr) return;
  for (const FileError& error : tried) {
    if (error.problem == FileProblem::kMissing || error.problem == FileProblem::kNoDirectory) {
      continue;
    }
    passed_over->push_back({name, error, files.FullPath(file)});
  }
}

// Reads from the file's position to its end. What follows the records is
// mostly nothing, so it is read in small pieces that take no memory of
// their own.
bool ReadToEnd(FileSystem& files, FileHandle file, std::vector<uint8_t>& bytes) {
  constexpr size_t kChunkSize = size_t{4} * 1024;
  std::array<uint8_t, kChunkSize> chunk;  // only what a read puts there is kept
  for (;;) {
    const int64_t got = files.Read(file, chunk);
    if (got < 0) return false;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    if (got < static_cast<int64_t>(kChunkSize)) return true;
  }
}

// The head and the tail of the open ship.hst around the `count` records of
// `read`, the bytes after the head that the load read into room for
// `room`. A read that stopped short of its room met the file's end, so the
// tail is then what it read beyond the records, and is not read again.
bool ReadFrame(FileSystem& files, FileHandle file, std::span<const uint8_t> read, size_t room,
               int16_t count, ShipFileFrame& frame) {
  frame.head.assign(kShipFileHeadSize, 0);
  frame.tail.assign(read.begin() + ShipRecordsSize(count), read.end());
  if (!files.Seek(file, 0) || files.Read(file, frame.head) != kShipFileHeadSize) return false;
  if (read.size() < room) return true;
  return files.Seek(file, static_cast<uint64_t>(ShipFileSize(count))) &&
         ReadToEnd(files, file, frame.tail);
}

Status LoadShips(FileSystem& files, const SearchPlaces& places, ShipTable& ships,
                 GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  bool positioned = false;
  std::vector<FileError> tried;
  FileHandle file = OpenDataFile(files, places, kShipFileName, OpenMode::kRead, kShipFileHeadSize,
                                 positioned, tried);
  if (file == kNoFile) return NotFound(kOpenShipFile, std::move(tried));
  NotePassedOver(files, kShipFileName, file, tried, passed_over);
  // The records go straight into the table; what a short file leaves there
  // belongs to no ship.
  const std::span<uint8_t> room = ships.RecordBytes(kMaxShipCount);
  const int64_t got = positioned ? files.Read(file, room) : -1;
  const int16_t count = ShipCountOf(got);
  if (count == 0) {
    Status failure = got < 0 ? FailedAt(files, file, kReadShipFile)
                             : TooShort(files, file, kReadShipFile, kShipFileHeadSize + got,
                                        ShipFileSize(kStandardShipCount));
    files.Close(file);
    return failure;
  }
  ships.count = count;
  if (facts != nullptr) {
    facts->ship_path = files.FullPath(file);
    if (!ReadFrame(files, file, room.first(static_cast<size_t>(got)), room.size(), count,
                   facts->frame)) {
      Status failure = FailedAt(files, file, kReadShipFile);
      files.Close(file);
      return failure;
    }
  }
  if (!files.Close(file)) return FailedAt(files, file, kCloseShipFile);
  return {};
}

Status LoadHulls(FileSystem& files, const SearchPlaces& places, GameTables& game,
                 GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  bool positioned = false;
  std::vector<FileError> tried;
  FileHandle file =
      OpenDataFile(files, places, kHullFileName, OpenMode::kRead, 0, positioned, tried);
  if (file == kNoFile) return NotFound(kOpenHullFile, std::move(tried));
  NotePassedOver(files, kHullFileName, file, tried, passed_over);
  if (facts != nullptr) facts->hull_path = files.FullPath(file);
  std::array<uint8_t, kHullFileSize> records;  // wholly read before it is used
  const int64_t got = positioned ? files.Read(file, records) : -1;
  if (got != kHullFileSize) {
    Status failure = got < 0 ? FailedAt(files, file, kReadHullFile)
                             : TooShort(files, file, kReadHullFile, got, kHullFileSize);
    files.Close(file);
    return failure;
  }
  game.MaxEngines = 0;
  for (int hull = 1; hull <= kHullCount; ++hull) {
    const uint8_t* record = records.data() + static_cast<size_t>((hull - 1) * kHullRecordSize);
    HullInfo& info = game.hulls.hulls[static_cast<size_t>(hull - 1)];
    info.Engines = DecodeInt16(record + kHullEnginesOffset);
    if (info.Engines > game.MaxEngines) game.MaxEngines = info.Engines;
    info.Gravitonic = IsGravitonicHull(hull);
  }
  if (!files.Close(file)) return FailedAt(files, file, kCloseHullFile);
  return {};
}

// A step of the replacement, on the file `on`, as the save's failure: the
// code of a step that failed. A step the place refused sets `refused`:
// ship.hst is then untouched and still open, and the records go into it in
// place instead.
Status Outcome(FileSystem& files, ReplaceStatus status, FileFailure code, FileHandle on,
               bool& refused) {
  if (status == ReplaceStatus::kRefused) refused = true;
  return status == ReplaceStatus::kDone ? Status{} : FailedAt(files, on, code);
}

// The head, the records and the tail, from the frame the load read.
Status FillFromFrame(FileSystem& files, const ShipTable& ships, const ShipFileFrame& frame,
                     FileHandle replacement, bool& refused) {
  for (const std::span<const uint8_t> part :
       {std::span<const uint8_t>(frame.head), ships.RecordBytes(),
        std::span<const uint8_t>(frame.tail)}) {
    if (part.empty()) continue;
    if (Status failure = Outcome(files, files.WriteReplacement(replacement, part), kWriteShipFile,
                                 replacement, refused);
        !failure.ok()) {
      return failure;
    }
  }
  return {};
}

// Fills the replacement: the old file's head, then the table's records, then
// whatever followed the old records; read again from the file unless the
// load kept them (`frame`).
Status FillReplacement(FileSystem& files, const ShipTable& ships, const ShipFileFrame* frame,
                       FileHandle original, FileHandle replacement, bool& refused) {
  if (frame != nullptr) return FillFromFrame(files, ships, *frame, replacement, refused);
  std::array<uint8_t, kShipFileHeadSize> head{};  // a file shorter than its head reads as zeros
  if (!files.Seek(original, 0) || files.Read(original, head) < 0) {
    return FailedAt(files, original, kReadShipFile);
  }
  if (Status failure = Outcome(files, files.WriteReplacement(replacement, head), kWriteShipFile,
                               replacement, refused);
      !failure.ok()) {
    return failure;
  }
  if (Status failure = Outcome(files, files.WriteReplacement(replacement, ships.RecordBytes()),
                               kWriteShipFile, replacement, refused);
      !failure.ok()) {
    return failure;
  }
  if (!files.Seek(original, static_cast<uint64_t>(ShipFileSize(ships.count)))) {
    return FailedAt(files, original, kReadShipFile);
  }
  // Not zeroed: only what a read puts there is written.
  constexpr size_t kChunkSize = size_t{64} * 1024;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
  const std::span<uint8_t> chunk(buffer.get(), kChunkSize);
  for (;;) {
    int64_t got = files.Read(original, chunk);
    if (got < 0) return FailedAt(files, original, kReadShipFile);
    if (got == 0) break;
    std::span<const uint8_t> part(chunk.data(), static_cast<size_t>(got));
    if (Status failure = Outcome(files, files.WriteReplacement(replacement, part), kWriteShipFile,
                                 replacement, refused);
        !failure.ok()) {
      return failure;
    }
    if (got < static_cast<int64_t>(chunk.size())) break;
  }
  return {};
}

// Asks what must come before ship.hst changes, once in a save, however the
// save goes on: a rename refused after it was asked is followed by the
// rewrite in place.
class ChangeGate {
 public:
  explicit ChangeGate(BeforeShipFileChange* before) : before_(before) {}
  // Whether something must come before ship.hst changes.
  bool Waits() const { return before_ != nullptr && !asked_; }
  // Whether ship.hst may change now; else the save's held-back outcome.
  bool Open(Status& held) {
    if (asked_) return ready_;
    asked_ = true;
    ready_ = before_ == nullptr || before_->Ready();
    if (!ready_) held = Status(FileProblem::kHeldBack);
    return ready_;
  }

 private:
  BeforeShipFileChange* before_;
  bool asked_ = false;
  bool ready_ = false;
};

// On success ship.hst is wholly new and closed. On a failure it is as it
// was; it is closed, unless the place refused a step (`refused`).
Status ReplaceShipFile(FileSystem& files, const ShipTable& ships, const ShipFileFrame* frame,
                       FileHandle original, FileHandle replacement, ChangeGate& gate,
                       bool& refused) {
  Status failure = FillReplacement(files, ships, frame, original, replacement, refused);
  // The new file's writing starts now, and goes on while what must come
  // first (the report) is flushed and put in place; its own flush follows.
  if (failure.ok() && gate.Waits()) files.StartWriteBack(replacement);
  if (failure.ok() && gate.Open(failure)) {
    failure = Outcome(files, files.FinishReplacement(original, replacement), kWriteShipFile,
                      replacement, refused);
  }
  if (failure.ok()) {
    failure = Outcome(files, files.CommitReplacement(original, replacement), kCloseShipFile,
                      replacement, refused);
    if (failure.ok()) return failure;
  }
  files.DiscardReplacement(replacement);
  if (!refused) files.Close(original);
  return failure;
}

// Nothing ends the process while it lives.
class RewriteInPlace {
 public:
  explicit RewriteInPlace(RewriteGuard& guard) : guard_(guard) { guard_.BeginRewriteInPlace(); }
  ~RewriteInPlace() { guard_.EndRewriteInPlace(); }
  RewriteInPlace(const RewriteInPlace&) = delete;
  RewriteInPlace& operator=(const RewriteInPlace&) = delete;

 private:
  RewriteGuard& guard_;
};

// The records go into ship.hst where it is, with one write: they lie
// together in the table as in the file. A file-size limit that would stop the
// write part of the way is found first, so that the file is left untouched.
Status RewriteShipFileInPlace(FileSystem& files, RewriteGuard& guard, const ShipTable& ships,
                              FileHandle file, bool positioned, ChangeGate& gate) {
  // Records written at an unknown position would damage the file.
  if (!positioned) {
    Status failure = FailedAt(files, file, kWriteShipFile);
    files.Close(file);
    return failure;
  }
  const int64_t size = ShipFileSize(ships.count);
  if (!guard.SizeLimitAllows(static_cast<uint64_t>(size))) {
    Status failure(FileProblem::kSizeLimit, 0, files.FullPath(file));
    failure.length = size;
    failure.code = kWriteShipFile;
    files.Close(file);
    return failure;
  }
  if (Status held; !gate.Open(held)) {
    files.Close(file);
    return held;
  }
  const RewriteInPlace rewrite(guard);
  const std::span<const uint8_t> records = ships.RecordBytes();
  if (files.Write(file, records) != static_cast<int64_t>(records.size()) || !files.Sync(file)) {
    Status failure = FailedAt(files, file, kWriteShipFile);
    files.Close(file);
    return failure;
  }
  if (!files.Close(file)) return FailedAt(files, file, kCloseShipFile);
  return {};
}

}  // namespace

FileHandle OpenDataFile(FileSystem& files, const SearchPlaces& places, std::string_view name,
                        OpenMode mode, uint16_t position, bool& positioned,
                        std::vector<FileError>& tried) {
  const std::string_view tries[] = {places.MatchDir, places.GameDir, {}};
  for (std::string_view dir : tries) {
    FileHandle file = files.OpenExisting(dir, name, mode);
    if (file == kNoFile) {
      tried.push_back(files.FailureOf(kNoFile));
      continue;
    }
    // A file just opened is at its start.
    positioned = position == 0 || files.Seek(file, position);
    return file;
  }
  return kNoFile;
}

Status LoadGameFiles(FileSystem& files, const SearchPlaces& places, GameTables& game,
                     GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  if (Status failure = LoadShips(files, places, game.ships, facts, passed_over); !failure.ok()) {
    return failure;
  }
  return LoadHulls(files, places, game, facts, passed_over);
}

Status LoadShipFile(FileSystem& files, const SearchPlaces& places, ShipTable& ships,
                    GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  return LoadShips(files, places, ships, facts, passed_over);
}

Status SaveShipFile(FileSystem& files, RewriteGuard& guard, const SearchPlaces& places,
                    const ShipTable& ships, BeforeShipFileChange* before_change,
                    const ShipFileFrame* frame) {
  ChangeGate gate(before_change);
  bool positioned = false;
  std::vector<FileError> tried;
  FileHandle file = OpenDataFile(files, places, kShipFileName, OpenMode::kReadWrite,
                                 kShipFileHeadSize, positioned, tried);
  if (file == kNoFile) return NotFound(kOpenShipFile, std::move(tried));
  files.RemoveStaleReplacements(file);
  FileHandle replacement = files.CreateReplacement(file);
  if (replacement != kNoFile) {
    bool refused = false;
    Status failure = ReplaceShipFile(files, ships, frame, file, replacement, gate, refused);
    if (!refused) return failure;
    positioned = files.Seek(file, kShipFileHeadSize);
  }
  return RewriteShipFileInPlace(files, guard, ships, file, positioned, gate);
}
