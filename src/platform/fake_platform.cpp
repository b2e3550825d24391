/*
 * Stands in for the console, keyboard, speaker and file system in tests, recording what is asked
 * of them. The file system forwards to a real one, but the operations that go through Fails are
 * first logged and compared with the chosen failure points. An injected failure is kept by handle,
 * so that FailureOf can report it in place of the real system's error. Rewrite nesting and the
 * lock's failure are tracked apart from that.
 */
#include "platform/fake_platform.h"

#include <algorithm>

void FakeConsole::Emit(const std::string& bytes) { output += bytes; }

void FakeConsole::Write(std::string_view text) { Emit(cursor_.Text(text)); }
void FakeConsole::WriteLine(std::string_view text) { Emit(cursor_.Line(text)); }
void FakeConsole::StartFreshLine() { Emit(cursor_.FreshLine()); }
// Diagnostics collect in a string of their own and leave the cursor's column alone.
void FakeConsole::WriteDiagnostic(std::string_view line) {
  diagnostics += line;
  diagnostics += '\n';
}

KeyState FakeKeyboard::Poll() {
  ++polls;
  // The poll is counted before the comparison: with key_arrives_after_polls at 2, polls 1 and 2
  // report no key and the third reports one waiting. A closed keyboard reports kClosed only once
  // its queue is empty.
  if (!keys.empty() && polls > key_arrives_after_polls) return KeyState::kWaiting;
  return closed && keys.empty() ? KeyState::kClosed : KeyState::kNone;
}

// Takes the next key whether or not Poll has announced it; a read from an empty queue still counts
// and gives a default KeyPress.
KeyPress FakeKeyboard::ReadKey() {
  ++keys_read;
  if (keys.empty()) return {};
  KeyPress key = keys.front();
  keys.pop_front();
  return key;
}

void FakeSpeaker::Tone(int frequency_hz, int milliseconds) {
  tones.push_back(frequency_hz);
  // A tone's length joins the same list as the silent delays, so delays holds the whole timing in
  // order.
  delays.push_back(milliseconds);
}

void FakeSpeaker::Delay(int milliseconds) { delays.push_back(milliseconds); }

bool FaultyFileSystem::Fails(FileOp op, const std::string& file, FileHandle handle,
                             const std::string& path) {
  // Logged whether or not it fails, with the rewrite state of that moment.
  log.push_back({op, file, rewriting_in_place});
  const bool fails = operations() == fail_at || std::find(also_fail_at.begin(), also_fail_at.end(),
                                                          operations()) != also_fail_at.end();
  if (fails) {
    injected_[handle] = {FileProblem::kSystem, kInjectedSystemError, path};
  } else {
    // A step that is let through clears the older injected error of its handle, so FailureOf then
    // asks the real file system.
    injected_.erase(handle);
  }
  return fails;
}

bool FaultyFileSystem::Fails(FileOp op, const std::string& file) {
  // With no handle yet, the failure is filed under kNoFile, where FailureOf(kNoFile) finds it.
  return Fails(op, file, kNoFile, file);
}

bool FaultyFileSystem::Fails(FileOp op, FileHandle handle) {
  // A handle that was never named, or a negative one, is logged as "?" instead of indexing outside
  // names_.
  bool known = handle >= 0 && static_cast<size_t>(handle) < names_.size();
  return Fails(op, known ? names_[static_cast<size_t>(handle)] : std::string("?"), handle,
               real_.FullPath(handle));
}

FileError FaultyFileSystem::FailureOf(FileHandle file) {
  const auto injected = injected_.find(file);
  return injected != injected_.end() ? injected->second : real_.FailureOf(file);
}

FileHandle FaultyFileSystem::Named(FileHandle handle, std::string name) {
  if (handle < 0) return handle;
  // names_ is indexed by handle and grows on demand: handle 5 needs six entries. A handle number
  // given out again takes the new name.
  if (names_.size() <= static_cast<size_t>(handle)) names_.resize(static_cast<size_t>(handle) + 1);
  names_[static_cast<size_t>(handle)] = std::move(name);
  return handle;
}

FileHandle FaultyFileSystem::OpenExisting(std::string_view dos_dir, std::string_view name,
                                          OpenMode mode) {
  const bool fails =
      Fails(FileOp::kOpen, std::string(name), kNoFile, std::string(dos_dir) + std::string(name));
  // Fails has just added the entry, so the mode is set afterwards, and before the return, so that
  // a refused open records it too.
  log.back().mode = mode;
  if (fails) return kNoFile;
  return Named(real_.OpenExisting(dos_dir, name, mode), std::string(name));
}

FileHandle FaultyFileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  if (Fails(FileOp::kCreate, std::string(name), kNoFile,
            std::string(dos_dir) + std::string(name))) {
    return kNoFile;
  }
  return Named(real_.CreateText(dos_dir, name), std::string(name));
}

FileHandle FaultyFileSystem::OpenToRead(std::string_view host_path) {
  if (Fails(FileOp::kOpen, std::string(host_path))) return kNoFile;
  return Named(real_.OpenToRead(host_path), std::string(host_path));
}

bool FaultyFileSystem::CanCreateText(std::string_view dos_dir, std::string_view name) {
  return !Fails(FileOp::kCanCreate, std::string(name), kNoFile,
                std::string(dos_dir) + std::string(name)) &&
         real_.CanCreateText(dos_dir, name);
}

bool FaultyFileSystem::Seek(FileHandle file, uint64_t offset) {
  return !Fails(FileOp::kSeek, file) && real_.Seek(file, offset);
}

int64_t FaultyFileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  return Fails(FileOp::kRead, file) ? -1 : real_.Read(file, buffer);
}

int64_t FaultyFileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  // The failing path returns the real result for half the data, rounded down, so of 7 bytes 3 are
  // passed on and the caller meets a short count.
  if (!Fails(FileOp::kWrite, file)) return real_.Write(file, data);
  // A disk that fills up takes part of the data, then refuses.
  return real_.Write(file, data.first(data.size() / 2));
}

bool FaultyFileSystem::Sync(FileHandle file) {
  return !Fails(FileOp::kSync, file) && real_.Sync(file);
}

bool FaultyFileSystem::Close(FileHandle file) {
  // A failed close still gives the handle up, as a real one does.
  bool fails = Fails(FileOp::kClose, file);
  // The real close stands first in the condition; the other way round, an injected failure would
  // skip it and leave the handle open.
  return real_.Close(file) && !fails;
}

FileHandle FaultyFileSystem::CreateReplacement(FileHandle original) {
  // A replacement refused leaves the reason with the file it was to replace.
  if (Fails(FileOp::kCreateReplacement, original)) return kNoFile;
  return Named(real_.CreateReplacement(original), "replacement");
}

ReplaceStatus FaultyFileSystem::WriteReplacement(FileHandle replacement,
                                                 std::span<const uint8_t> data) {
  if (!Fails(FileOp::kWrite, replacement)) return real_.WriteReplacement(replacement, data);
  // A disk that fills up takes part of the data, then refuses.
  real_.WriteReplacement(replacement, data.first(data.size() / 2));
  // The result of the partial write is dropped: the caller gets step_failure, the status the test
  // has set.
  return step_failure;
}

ReplaceStatus FaultyFileSystem::FinishReplacement(FileHandle original, FileHandle replacement) {
  // From here on the failure is filed under the replacement's handle, not the original's, so that
  // is the handle to ask FailureOf about.
  if (Fails(FileOp::kFinishReplacement, replacement)) return step_failure;
  return real_.FinishReplacement(original, replacement);
}

ReplaceStatus FaultyFileSystem::CommitReplacement(FileHandle original, FileHandle replacement) {
  if (Fails(FileOp::kCommitReplacement, replacement)) return step_failure;
  return real_.CommitReplacement(original, replacement);
}

ReplaceStatus FaultyFileSystem::CommitAsNewFile(FileHandle replacement,
                                                std::string_view host_path) {
  // Logged as the same operation as CommitReplacement, so the kind of entry alone does not tell
  // the two apart.
  if (Fails(FileOp::kCommitReplacement, replacement)) return step_failure;
  return real_.CommitAsNewFile(replacement, host_path);
}

FileHandle FaultyFileSystem::CreateNewVersion(std::string_view host_path) {
  if (Fails(FileOp::kCreateReplacement, std::string(host_path))) return kNoFile;
  return Named(real_.CreateNewVersion(host_path), "new version");
}

FileHandle FaultyFileSystem::CreateStandardOutputVersion() {
  if (Fails(FileOp::kCreateReplacement, std::string("standard output"))) return kNoFile;
  return Named(real_.CreateStandardOutputVersion(), "standard output");
}

void FaultyFileSystem::BeginRewriteInPlace() {
  // Rewrites may nest: the flag stays set until the outermost one ends, while each begin and end
  // is also passed to the real guard.
  ++rewrite_depth_;
  rewriting_in_place = true;
  real_guard_.BeginRewriteInPlace();
}

void FaultyFileSystem::EndRewriteInPlace() {
  real_guard_.EndRewriteInPlace();
  // An end without a begin leaves the depth at 0 rather than taking it below.
  if (rewrite_depth_ > 0) --rewrite_depth_;
  rewriting_in_place = rewrite_depth_ > 0;
}

bool FaultyFileSystem::SizeLimitAllows(uint64_t size) {
  return size <= size_limit && real_guard_.SizeLimitAllows(size);
}

LockStatus FaultyFileSystem::LockGame(std::string_view dos_dir) {
  // Cleared on each attempt, so that FailureOfLock speaks of the latest one and not of an earlier
  // refusal.
  lock_injected_ = {};
  const FileError held{FileProblem::kHeld, kInjectedSystemError, std::string(dos_dir)};
  // These refusals come before Fails and so leave no log entry: with lock_busy_tries at 2, two
  // calls return busy and the third is the first one logged.
  if (lock_busy_tries > 0) {
    --lock_busy_tries;
    lock_injected_ = held;
    return LockStatus::kBusy;
  }
  if (Fails(FileOp::kLock, "game", kNoFile, std::string(dos_dir))) {
    lock_injected_ = held;
    return LockStatus::kBusy;
  }
  return real_.LockGame(dos_dir);
}

FileError FaultyFileSystem::FailureOfLock() {
  return lock_injected_.problem != FileProblem::kNone ? lock_injected_ : real_.FailureOfLock();
}
