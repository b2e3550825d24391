#include "files/data_files.h"

#include <array>
#include <string>
#include <vector>

#include "run/abort.h"
#include "run/log.h"
#include "run/messages.h"

namespace {

std::span<const uint8_t> RecordsOf(const ShipTable& ships) {
  return {ships.records.front().bytes.data(), static_cast<size_t>(kShipRecordsSize)};
}

void LoadShips(RunState& state) {
  FileSystem& files = *state.platform.files;
  bool positioned = false;
  FileHandle file = OpenDataFile(state, kShipFileName, kShipFileHeadSize, positioned);
  if (file == kNoFile) Abort(state, kOpenShipFile);
  std::vector<uint8_t> records(kShipRecordsSize);
  if (!positioned || files.Read(file, records) != kShipRecordsSize) Abort(state, kReadShipFile);
  for (int ship = 1; ship <= kShipCount; ++ship) {
    const uint8_t* record = records.data() + static_cast<size_t>((ship - 1) * kShipRecordSize);
    std::copy(record, record + kShipRecordSize, state.ships[ship].bytes.begin());
    state.Done[static_cast<size_t>(ship)] = false;
  }
  if (!files.Close(file)) Abort(state, kCloseShipFile);
}

void LoadHulls(RunState& state) {
  FileSystem& files = *state.platform.files;
  bool positioned = false;
  FileHandle file = OpenDataFile(state, kHullFileName, 0, positioned);
  if (file == kNoFile) Abort(state, kOpenHullFile);
  std::vector<uint8_t> records(kHullFileSize);
  if (!positioned || files.Read(file, records) != kHullFileSize) Abort(state, kReadHullFile);
  state.MaxEngines = 0;
  for (int hull = 1; hull <= kHullCount; ++hull) {
    const uint8_t* record = records.data() + static_cast<size_t>((hull - 1) * kHullRecordSize);
    HullInfo& info = state.hulls.hulls[static_cast<size_t>(hull - 1)];
    info.Engines = DecodeInt16(record + kHullEnginesOffset);
    if (info.Engines > state.MaxEngines) state.MaxEngines = info.Engines;
    info.Gravitonic = IsGravitonicHull(hull);
  }
  if (!files.Close(file)) Abort(state, kCloseHullFile);
}

// Gives up a replacement and aborts; ship.hst stays as it was.
[[noreturn]] void AbandonSave(RunState& state, FileHandle original, FileHandle replacement,
                              int code) {
  state.platform.files->DiscardReplacement(replacement);
  if (original != kNoFile) state.platform.files->Close(original);
  Abort(state, code);
}

// Copies the old file's head, then the table's records, then whatever
// followed the old records, into the replacement.
void WriteReplacement(RunState& state, FileHandle original, FileHandle replacement) {
  FileSystem& files = *state.platform.files;
  std::array<uint8_t, kShipFileHeadSize> head{};  // a file shorter than its head reads as zeros
  if (!files.Seek(original, 0) || files.Read(original, head) < 0) {
    AbandonSave(state, original, replacement, kReadShipFile);
  }
  if (files.Write(replacement, head) != kShipFileHeadSize ||
      files.Write(replacement, RecordsOf(state.ships)) != kShipRecordsSize) {
    AbandonSave(state, original, replacement, kWriteShipFile);
  }
  if (!files.Seek(original, kShipFileSize))
    AbandonSave(state, original, replacement, kReadShipFile);
  std::vector<uint8_t> chunk(size_t{64} * 1024);
  for (;;) {
    int64_t got = files.Read(original, chunk);
    if (got < 0) AbandonSave(state, original, replacement, kReadShipFile);
    if (got == 0) break;
    std::span<const uint8_t> part(chunk.data(), static_cast<size_t>(got));
    if (files.Write(replacement, part) != got) {
      AbandonSave(state, original, replacement, kWriteShipFile);
    }
    if (got < static_cast<int64_t>(chunk.size())) break;
  }
}

void ReplaceShipFile(RunState& state, FileHandle original, FileHandle replacement) {
  FileSystem& files = *state.platform.files;
  WriteReplacement(state, original, replacement);
  if (!files.Sync(replacement)) AbandonSave(state, original, replacement, kWriteShipFile);
  if (!files.Close(original)) AbandonSave(state, kNoFile, replacement, kCloseShipFile);
  if (!files.Close(replacement) || !files.CommitReplacement(original, replacement)) {
    AbandonSave(state, kNoFile, replacement, kCloseShipFile);
  }
}

// Where ship.hst cannot be replaced, the records go into it in place; every
// write is made, and checked once after the last.
void RewriteShipFileInPlace(RunState& state, FileHandle file, bool positioned) {
  FileSystem& files = *state.platform.files;
  // Records written at an unknown position would damage the file.
  if (!positioned) {
    files.Close(file);
    Abort(state, kWriteShipFile);
  }
  bool written = true;
  for (int ship = 1; ship <= kShipCount; ++ship) {
    if (files.Write(file, state.ships[ship].bytes) != kShipRecordSize) written = false;
  }
  if (!written || !files.Sync(file)) {
    files.Close(file);
    Abort(state, kWriteShipFile);
  }
  if (!files.Close(file)) Abort(state, kCloseShipFile);
}

}  // namespace

FileHandle OpenDataFile(RunState& state, std::string_view name, uint16_t position,
                        bool& positioned) {
  FileSystem& files = *state.platform.files;
  const std::string places[] = {state.settings.MatchDir + std::string(name),
                                state.settings.GameDir + std::string(name), std::string(name)};
  for (const std::string& path : places) {
    FileHandle file = files.OpenExisting(path);
    if (file == kNoFile) continue;
    positioned = files.Seek(file, position);
    return file;
  }
  return kNoFile;
}

void LoadGameFiles(RunState& state) {
  LoadShips(state);
  LoadHulls(state);
}

void SaveShipFile(RunState& state) {
  bool positioned = false;
  FileHandle file = OpenDataFile(state, kShipFileName, kShipFileHeadSize, positioned);
  if (file == kNoFile) Abort(state, kOpenShipFile);
  FileHandle replacement = state.platform.files->CreateReplacement(file);
  if (replacement != kNoFile) {
    ReplaceShipFile(state, file, replacement);
  } else {
    RewriteShipFileInPlace(state, file, positioned);
  }
  if (!CloseLog(state)) Abort(state, kCloseLogFile);
}
