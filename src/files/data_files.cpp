#include "files/data_files.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/read_pieces.h"

namespace {

// The ships a file holds, given the bytes that follow its head: 999 when
// there are enough for them, else 500, or 0 when even those are not there.
int16_t ShipCountOf(int64_t record_bytes) {
  if (record_bytes >= ShipRecordsSize(kLargeShipCount)) return kLargeShipCount;
  if (record_bytes >= ShipRecordsSize(kStandardShipCount)) return kStandardShipCount;
  return 0;
}

// The failure `code` of a step, with why the file system says it failed.
Status FailedAt(Status why, FileFailure code) {
  why.code = code;
  return why;
}

// A file shorter than its records: `length` bytes of the `needed`.
Status TooShort(OpenFiles& files, FileHandle file, FileFailure code, int64_t length,
                int64_t needed) {
  Status failure(FileProblem::kTooShort, 0, files.FullPath(file));
  failure.length = length;
  failure.needed = needed;
  failure.code = code;
  return failure;
}

// The places `tried` before `file` was found that held a file of `name`.
void NotePassedOver(OpenFiles& files, std::string_view name, FileHandle file,
                    const std::vector<Status>& tried, std::vector<PassedOver>* passed_over) {
  if (passed_over == nullptr) return;
  for (const Status& error : tried) {
    if (error.problem == FileProblem::kMissing || error.problem == FileProblem::kNoDirectory) {
      continue;
    }
    passed_over->push_back({name, error, files.FullPath(file)});
  }
}

// Reads from the file's position to its end. What follows the records is
// mostly nothing, so it is read in small pieces that take no memory of
// their own.
Status ReadToEnd(OpenFiles& files, FileHandle file, std::vector<uint8_t>& bytes) {
  constexpr size_t kChunkSize = size_t{4} * 1024;
  std::array<uint8_t, kChunkSize> chunk;  // only what a read puts there is kept
  return ReadPieces(files, file, chunk, [&bytes](std::span<const uint8_t> part) {
    bytes.insert(bytes.end(), part.begin(), part.end());
    return Status{};
  });
}

// The tail of the open ship.hst after the `count` records of `read`, the
// bytes after the head that the load read into room for `room`. A read that
// stopped short of its room met the file's end, so the tail is then what it
// read beyond the records, and is not read again.
Status ReadTail(OpenFiles& files, FileHandle file, std::span<const uint8_t> read, size_t room,
                int16_t count, ShipFileFrame& frame) {
  frame.tail.assign(read.begin() + ShipRecordsSize(count), read.end());
  if (read.size() < room) return {};
  if (Status sought = files.Seek(file, static_cast<uint64_t>(ShipFileSize(count))); !sought.ok()) {
    return sought;
  }
  return ReadToEnd(files, file, frame.tail);
}

// What a read at the place the open sought gives: the seek's failure where
// that failed.
Result<size_t> ReadAt(OpenFiles& files, FileHandle file, const Status& positioned,
                      std::span<uint8_t> buffer) {
  if (!positioned.ok()) return {0, positioned};
  return files.Read(file, buffer);
}

Status LoadShips(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                 ShipTable& ships, GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  Status positioned;
  std::vector<Status> tried;
  // Read from its start, the head first: the save writes it as read.
  Result<FileHandle> opened =
      OpenDataFile(game_files, files, places, kShipFileName, OpenMode::kRead, 0, positioned, tried);
  if (!opened.ok()) return FailedAt(std::move(opened.status), kOpenShipFile);
  const FileHandle file = opened.value;
  NotePassedOver(files, kShipFileName, file, tried, passed_over);
  ShipFileFrame head_only;
  ShipFileFrame& frame = facts != nullptr ? facts->frame : head_only;
  frame.head.assign(kShipFileHeadSize, 0);
  Result<size_t> got = files.Read(file, frame.head);
  // A file that ends within its head holds no records.
  const bool whole_head = got.ok() && got.value == kShipFileHeadSize;
  if (got.ok()) got.value = 0;
  // The records go straight into the table; what a short file leaves there
  // belongs to no ship.
  const std::span<uint8_t> room = ships.RecordBytes(kMaxShipCount);
  if (whole_head) got = files.Read(file, room);
  const int16_t count = got.ok() ? ShipCountOf(static_cast<int64_t>(got.value)) : 0;
  if (count == 0) {
    Status failure = !got.ok() ? FailedAt(got.status, kReadShipFile)
                               : TooShort(files, file, kReadShipFile,
                                          kShipFileHeadSize + static_cast<int64_t>(got.value),
                                          ShipFileSize(kStandardShipCount));
    files.Close(file);
    return failure;
  }
  ships.count = count;
  if (facts != nullptr) {
    if (facts->paths) facts->ship_path = files.FullPath(file);
    if (Status read = ReadTail(files, file, room.first(got.value), room.size(), count, frame);
        !read.ok()) {
      files.Close(file);
      return FailedAt(std::move(read), kReadShipFile);
    }
    facts->framed = true;
  }
  if (Status closed = files.Close(file); !closed.ok()) {
    return FailedAt(std::move(closed), kCloseShipFile);
  }
  return {};
}

Status LoadHulls(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                 GameTables& game, GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  Status positioned;
  std::vector<Status> tried;
  Result<FileHandle> opened =
      OpenDataFile(game_files, files, places, kHullFileName, OpenMode::kRead, 0, positioned, tried);
  if (!opened.ok()) return FailedAt(std::move(opened.status), kOpenHullFile);
  const FileHandle file = opened.value;
  NotePassedOver(files, kHullFileName, file, tried, passed_over);
  if (facts != nullptr && facts->paths) facts->hull_path = files.FullPath(file);
  std::array<uint8_t, kHullFileSize> records;  // wholly read before it is used
  const Result<size_t> got = ReadAt(files, file, positioned, records);
  if (!got.ok() || got.value != kHullFileSize) {
    Status failure = !got.ok() ? FailedAt(got.status, kReadHullFile)
                               : TooShort(files, file, kReadHullFile,
                                          static_cast<int64_t>(got.value), kHullFileSize);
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
  if (Status closed = files.Close(file); !closed.ok()) {
    return FailedAt(std::move(closed), kCloseHullFile);
  }
  return {};
}

// A step of the replacement as the save's failure: the code of a step that
// failed. A step the place refused sets `refused`: ship.hst is then
// untouched and still open, and the records go into it in place instead.
Status ReplacementStepFailure(Status status, FileFailure code, bool& refused) {
  if (status.problem == FileProblem::kRefused) refused = true;
  return status.ok() ? Status{} : FailedAt(std::move(status), code);
}

// The head, the records and the tail, from the frame the load read.
Status FillFromFrame(GameFiles& game_files, const ShipTable& ships, const ShipFileFrame& frame,
                     FileHandle replacement, bool& refused) {
  for (const std::span<const uint8_t> part :
       {std::span<const uint8_t>(frame.head), ships.RecordBytes(),
        std::span<const uint8_t>(frame.tail)}) {
    if (part.empty()) continue;
    if (Status failure = ReplacementStepFailure(game_files.WriteReplacement(replacement, part),
                                                kWriteShipFile, refused);
        !failure.ok()) {
      return failure;
    }
  }
  return {};
}

// Fills the replacement: the old file's head, then the table's records, then
// whatever followed the old records; read again from the file unless the
// load kept them (`frame`).
Status FillReplacement(GameFiles& game_files, OpenFiles& files, const ShipTable& ships,
                       const ShipFileFrame* frame, FileHandle original, FileHandle replacement,
                       bool& refused) {
  if (frame != nullptr) return FillFromFrame(game_files, ships, *frame, replacement, refused);
  std::array<uint8_t, kShipFileHeadSize> head{};  // a file shorter than its head reads as zeros
  if (Status sought = files.Seek(original, 0); !sought.ok()) {
    return FailedAt(std::move(sought), kReadShipFile);
  }
  if (Result<size_t> got = files.Read(original, head); !got.ok()) {
    return FailedAt(std::move(got.status), kReadShipFile);
  }
  if (Status failure = ReplacementStepFailure(game_files.WriteReplacement(replacement, head),
                                              kWriteShipFile, refused);
      !failure.ok()) {
    return failure;
  }
  if (Status failure = ReplacementStepFailure(
          game_files.WriteReplacement(replacement, ships.RecordBytes()), kWriteShipFile, refused);
      !failure.ok()) {
    return failure;
  }
  if (Status sought = files.Seek(original, static_cast<uint64_t>(ShipFileSize(ships.count)));
      !sought.ok()) {
    return FailedAt(std::move(sought), kReadShipFile);
  }
  // Not zeroed: only what a read puts there is written.
  constexpr size_t kChunkSize = size_t{64} * 1024;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
  Status written;
  Status read = ReadPieces(files, original, std::span<uint8_t>(buffer.get(), kChunkSize),
                           [&](std::span<const uint8_t> part) {
                             Status put = game_files.WriteReplacement(replacement, part);
                             written = ReplacementStepFailure(put, kWriteShipFile, refused);
                             return put;
                           });
  if (!written.ok()) return written;
  if (!read.ok()) return FailedAt(std::move(read), kReadShipFile);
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
Status ReplaceShipFile(GameFiles& game_files, OpenFiles& files, const ShipTable& ships,
                       const ShipFileFrame* frame, FileHandle original, FileHandle replacement,
                       ChangeGate& gate, bool& refused) {
  Status failure = FillReplacement(game_files, files, ships, frame, original, replacement, refused);
  // The new file's writing starts now, and goes on while what must come
  // first (the report) is flushed and put in place; its own flush follows.
  if (failure.ok() && gate.Waits()) files.StartWriteBack(replacement);
  if (failure.ok() && gate.Open(failure)) {
    failure = ReplacementStepFailure(game_files.FinishReplacement(original, replacement),
                                     kWriteShipFile, refused);
  }
  if (failure.ok()) {
    failure = ReplacementStepFailure(game_files.CommitReplacement(original, replacement),
                                     kCloseShipFile, refused);
    if (failure.ok()) return failure;
  }
  game_files.DiscardReplacement(replacement);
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
Status RewriteShipFileInPlace(OpenFiles& files, RewriteGuard& guard, const ShipTable& ships,
                              FileHandle file, const Status& positioned, ChangeGate& gate) {
  // Records written at an unknown position would damage the file.
  if (!positioned.ok()) {
    Status failure = FailedAt(positioned, kWriteShipFile);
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
  Status written = files.Write(file, records);
  if (written.ok()) written = files.Sync(file);
  if (!written.ok()) {
    files.Close(file);
    return FailedAt(std::move(written), kWriteShipFile);
  }
  if (Status closed = files.Close(file); !closed.ok()) {
    return FailedAt(std::move(closed), kCloseShipFile);
  }
  return {};
}

}  // namespace

Result<FileHandle> OpenDataFile(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                                std::string_view name, OpenMode mode, uint16_t position,
                                Status& positioned, std::vector<Status>& tried) {
  const std::string_view tries[] = {places.MatchDir, places.GameDir, {}};
  for (std::string_view dir : tries) {
    Result<FileHandle> opened = game_files.OpenExisting(dir, name, mode);
    if (!opened.ok()) {
      tried.push_back(std::move(opened.status));
      continue;
    }
    // A file just opened is at its start.
    positioned = position == 0 ? Status{} : files.Seek(opened.value, position);
    return opened;
  }
  // Found nowhere: why the first place did not serve, and every place.
  Status failure(FileProblem::kMissing);
  if (!tried.empty()) failure = tried.front();
  failure.places = tried;
  return {kNoFile, std::move(failure)};
}

Status LoadGameFiles(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                     GameTables& game, GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  if (Status failure = LoadShips(game_files, files, places, game.ships, facts, passed_over);
      !failure.ok()) {
    return failure;
  }
  return LoadHulls(game_files, files, places, game, facts, passed_over);
}

Status LoadShipFile(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                    ShipTable& ships, GameFileFacts* facts, std::vector<PassedOver>* passed_over) {
  return LoadShips(game_files, files, places, ships, facts, passed_over);
}

Status SaveShipFile(GameFiles& game_files, OpenFiles& files, RewriteGuard& guard,
                    const SearchPlaces& places, const ShipTable& ships,
                    BeforeShipFileChange* before_change, const ShipFileFrame* frame) {
  ChangeGate gate(before_change);
  Status positioned;
  std::vector<Status> tried;
  Result<FileHandle> opened =
      OpenDataFile(game_files, files, places, kShipFileName, OpenMode::kReadWrite,
                   kShipFileHeadSize, positioned, tried);
  if (!opened.ok()) return FailedAt(std::move(opened.status), kOpenShipFile);
  const FileHandle file = opened.value;
  game_files.RemoveStaleReplacements(file);
  FileHandle replacement = game_files.CreateReplacement(file);
  if (replacement != kNoFile) {
    bool refused = false;
    Status failure =
        ReplaceShipFile(game_files, files, ships, frame, file, replacement, gate, refused);
    if (!refused) return failure;
    positioned = files.Seek(file, kShipFileHeadSize);
  }
  return RewriteShipFileInPlace(files, guard, ships, file, positioned, gate);
}
