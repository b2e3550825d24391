/*
 * Fakes that keep what they are given in plain fields, and a file system that passes its steps on
 * to a real one. A counted step first goes through Fails, which logs it and decides from the
 * length of the log whether it is to fail; otherwise the real call follows. Steps that yield a
 * handle pass it through Named, so that later steps on that handle are logged under the file's
 * name. The rewrite guard's depth marks the steps logged between a begin and its matching end.
 */
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <utility>

void FakeConsole::Emit(const std::string& bytes) { output += bytes; }

void FakeConsole::Write(std::string_view text) {
  GatheredText bytes;
  cursor_.AddText(bytes, text);
  Emit(std::string(bytes.View()));
}
void FakeConsole::WriteLine(std::string_view text) {
  GatheredText bytes;
  cursor_.AddLine(bytes, text);
  Emit(std::string(bytes.View()));
}
void FakeConsole::StartFreshLine() {
  GatheredText bytes;
  cursor_.AddFreshLine(bytes);
  Emit(std::string(bytes.View()));
}
void FakeConsole::WriteDiagnostic(std::string_view line) {
  diagnostics += line;
  diagnostics += '\n';
}

KeyState FakeKeyboard::Poll() {
  // The poll is counted before the comparison: with key_arrives_after_polls at 2, the third poll
  // is the first to report a key. The count is not reset here, so later keys show at once.
  ++polls;
  if (!keys.empty() && polls > key_arrives_after_polls) return KeyState::kWaiting;
  // A key still held back by the poll count gives kNone even when `closed` is set, since the queue
  // is not empty yet.
  return closed && keys.empty() ? KeyState::kClosed : KeyState::kNone;
}

KeyPress FakeKeyboard::ReadKey() {
  // Reads of an empty queue count too and give a default KeyPress. The poll count is not looked
  // at, so a key can be read before Poll would show it.
  ++keys_read;
  if (keys.empty()) return {};
  KeyPress key = keys.front();
  keys.pop_front();
  return key;
}

void FakeSpeaker::Tone(int frequency_hz, int milliseconds) {
  // Delay adds to `delays` alone, so after a plain delay the two lists no longer match index by
  // index.
  tones.push_back(frequency_hz);
  delays.push_back(milliseconds);
}

void FakeSpeaker::Delay(int milliseconds) { delays.push_back(milliseconds); }

Status FaultyFileSystem::Fails(FileOp op, const std::string& file, const std::string& path) {
  // Logged before the test below, so operations() is already this step's own number: the first
  // step compares 1 with fail_at. A fail_at of 0 can therefore never match. The entry stays last
  // in the log for the caller to complete.
  log.push_back({op, file, rewriting_in_place});
  const bool fails = operations() == fail_at || std::find(also_fail_at.begin(), also_fail_at.end(),
                                                          operations()) != also_fail_at.end();
  if (!fails) return {};
  return {FileProblem::kSystem, kInjectedSystemError, path};
}

Status FaultyFileSystem::Fails(FileOp op, FileHandle handle) {
  // A handle outside the table is logged as "?". A closed handle keeps its name until Named stores
  // another for the same number.
  bool known = handle >= 0 && static_cast<size_t>(handle) < names_.size();
  return Fails(op, known ? names_[static_cast<size_t>(handle)] : std::string("?"),
               real_.FullPath(handle));
}

Status FaultyFileSystem::StepFailure(Status failure) const {
  // Only the kind of problem changes; the system error and the path stay as Fails gave them.
  failure.problem = step_failure;
  return failure;
}

Result<FileHandle> FaultyFileSystem::Named(Result<FileHandle> opened, std::string name) {
  const FileHandle handle = opened.value;
  if (handle < 0) return opened;
  // The table is indexed by handle: if the first one is 3, it grows to four entries, of which 0 to
  // 2 hold empty names. A reused handle number simply gets its new name.
  if (names_.size() <= static_cast<size_t>(handle)) names_.resize(static_cast<size_t>(handle) + 1);
  names_[static_cast<size_t>(handle)] = std::move(name);
  return opened;
}

Result<FileHandle> FaultyFileSystem::OpenExisting(std::string_view dos_dir, std::string_view name,
                                                  OpenMode mode) {
  Status failure =
      Fails(FileOp::kOpen, std::string(name), std::string(dos_dir) + std::string(name));
  // Set before the failure is returned, so that an open made to fail is logged with its mode as
  // well.
  log.back().mode = mode;
  if (!failure.ok()) return {kNoFile, std::move(failure)};
  return Named(real_.OpenExisting(dos_dir, name, mode), std::string(name));
}

Result<FileHandle> FaultyFileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  if (Status failure =
          Fails(FileOp::kCreate, std::string(name), std::string(dos_dir) + std::string(name));
      !failure.ok()) {
    return {kNoFile, std::move(failure)};
  }
  return Named(real_.CreateText(dos_dir, name), std::string(name));
}

Result<FileHandle> FaultyFileSystem::OpenToRead(std::string_view host_path) {
  if (Status failure = Fails(FileOp::kOpen, std::string(host_path)); !failure.ok()) {
    return {kNoFile, std::move(failure)};
  }
  return Named(real_.OpenToRead(host_path), std::string(host_path));
}

Status FaultyFileSystem::CanCreateText(std::string_view dos_dir, std::string_view name) {
  if (Status failure =
          Fails(FileOp::kCanCreate, std::string(name), std::string(dos_dir) + std::string(name));
      !failure.ok()) {
    return failure;
  }
  return real_.CanCreateText(dos_dir, name);
}

Status FaultyFileSystem::Seek(FileHandle file, uint64_t offset) {
  if (Status failure = Fails(FileOp::kSeek, file); !failure.ok()) return failure;
  return real_.Seek(file, offset);
}

Result<size_t> FaultyFileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  // An injected failure returns before the real read, so the buffer and the file's position are
  // left alone.
  if (Status failure = Fails(FileOp::kRead, file); !failure.ok()) return {0, std::move(failure)};
  return real_.Read(file, buffer);
}

Status FaultyFileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  // On a fault the first half is really written, 50 bytes of 101, and the result of that write is
  // dropped: the caller gets the injected failure.
  Status failure = Fails(FileOp::kWrite, file);
  if (failure.ok()) return real_.Write(file, data);
  // A disk that fills up takes part of the data, then refuses.
  real_.Write(file, data.first(data.size() / 2));
  return failure;
}

Status FaultyFileSystem::WriteWhole(FileHandle version, std::string text) {
  Status failure = Fails(FileOp::kWrite, version);
  if (failure.ok()) return real_.WriteWhole(version, std::move(text));
  // Halved like the data in Write, then still handed to the real call, so a version that failed
  // can hold the beginning of its text.
  text.resize(text.size() / 2);
  real_.WriteWhole(version, std::move(text));
  return failure;
}

Status FaultyFileSystem::Sync(FileHandle file) {
  if (Status failure = Fails(FileOp::kSync, file); !failure.ok()) return failure;
  return real_.Sync(file);
}

Status FaultyFileSystem::Close(FileHandle file) {
  // A failed close still gives the handle up, as a real one does.
  Status failure = Fails(FileOp::kClose, file);
  // The real close runs in either case, and its own error is reported only if no fault was
  // injected.
  Status closed = real_.Close(file);
  return failure.ok() ? closed : failure;
}

FileHandle FaultyFileSystem::CreateReplacement(FileHandle original) {
  if (!Fails(FileOp::kCreateReplacement, original).ok()) return kNoFile;
  // The bare handle is wrapped in a Result only to pass through Named, which lets a negative one
  // by without a name.
  return Named({real_.CreateReplacement(original), {}}, "replacement").value;
}

Status FaultyFileSystem::WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) {
  // Counted as kWrite like Write and WriteWhole, but the failure takes the kind in step_failure.
  Status failure = Fails(FileOp::kWrite, replacement);
  if (failure.ok()) return real_.WriteReplacement(replacement, data);
  // A disk that fills up takes part of the data, then refuses.
  real_.WriteReplacement(replacement, data.first(data.size() / 2));
  return StepFailure(std::move(failure));
}

Status FaultyFileSystem::FinishReplacement(FileHandle original, FileHandle replacement) {
  if (Status failure = Fails(FileOp::kFinishReplacement, replacement); !failure.ok()) {
    return StepFailure(std::move(failure));
  }
  return real_.FinishReplacement(original, replacement);
}

Status FaultyFileSystem::CommitReplacement(FileHandle original, FileHandle replacement) {
  if (Status failure = Fails(FileOp::kCommitReplacement, replacement); !failure.ok()) {
    return StepFailure(std::move(failure));
  }
  return real_.CommitReplacement(original, replacement);
}

Status FaultyFileSystem::CommitNewVersion(FileHandle version) {
  // The three ways to commit are logged under the same kind; the name in the entry tells them
  // apart.
  if (Status failure = Fails(FileOp::kCommitReplacement, version); !failure.ok()) {
    return StepFailure(std::move(failure));
  }
  return real_.CommitNewVersion(version);
}

Status FaultyFileSystem::CommitAsNewFile(FileHandle version, std::string_view host_path) {
  if (Status failure = Fails(FileOp::kCommitReplacement, version); !failure.ok()) {
    return StepFailure(std::move(failure));
  }
  return real_.CommitAsNewFile(version, host_path);
}

Result<FileHandle> FaultyFileSystem::CreateNewVersion(std::string_view host_path) {
  // The log shows the host path for this step and "new version" for later steps on the handle.
  if (Status failure = Fails(FileOp::kCreateReplacement, std::string(host_path)); !failure.ok()) {
    return {kNoFile, std::move(failure)};
  }
  return Named(real_.CreateNewVersion(host_path), "new version");
}

Result<FileHandle> FaultyFileSystem::CreateStandardOutputVersion() {
  if (Status failure = Fails(FileOp::kCreateReplacement, std::string("standard output"));
      !failure.ok()) {
    return {kNoFile, std::move(failure)};
  }
  return Named(real_.CreateStandardOutputVersion(), "standard output");
}

void FaultyFileSystem::BeginRewriteInPlace() {
  ++rewrite_depth_;
  rewriting_in_place = true;
  real_guard_.BeginRewriteInPlace();
}

void FaultyFileSystem::EndRewriteInPlace() {
  real_guard_.EndRewriteInPlace();
  // The depth stops at 0, so an end without a begin cannot spoil the next count. After two begins,
  // the first end leaves 1 and the flag set; the second clears it.
  if (rewrite_depth_ > 0) --rewrite_depth_;
  rewriting_in_place = rewrite_depth_ > 0;
}

bool FaultyFileSystem::SizeLimitAllows(uint64_t size) {
  // A size equal to the limit is allowed. The question is not logged, so it shifts no operation
  // numbers.
  return size <= size_limit && real_guard_.SizeLimitAllows(size);
}

Status FaultyFileSystem::LockGame(std::string_view dos_dir, std::string_view name) {
  Status held{FileProblem::kHeld, kInjectedSystemError, std::string(dos_dir)};
  // Busy tries are neither logged nor numbered: with lock_busy_tries at 2, two calls answer kHeld
  // and the third is the first to count as an operation.
  if (lock_busy_tries > 0) {
    --lock_busy_tries;
    return held;
  }
  // An injected fault gives the same answer as a busy lock, kHeld, and not the kSystem that Fails
  // returns.
  if (!Fails(FileOp::kLock, "game", std::string(dos_dir)).ok()) return held;
  return real_.LockGame(dos_dir, name);
}
