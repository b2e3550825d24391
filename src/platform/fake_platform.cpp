#include "platform/fake_platform.h"

#include <cstdio>

void FakeConsole::Emit(const std::string& bytes) {
  output += bytes;
  if (echo_to_stderr) std::fputs(bytes.c_str(), stderr);
}

void FakeConsole::Write(std::string_view text) { Emit(cursor_.Text(text)); }
void FakeConsole::WriteLine(std::string_view text) { Emit(cursor_.Line(text)); }
void FakeConsole::StartFreshLine() { Emit(cursor_.FreshLine()); }

KeyState FakeKeyboard::Poll() {
  ++polls;
  if (!keys.empty() && polls > key_arrives_after_polls) return KeyState::kWaiting;
  return closed && keys.empty() ? KeyState::kClosed : KeyState::kNone;
}

KeyPress FakeKeyboard::ReadKey() {
  ++keys_read;
  if (keys.empty()) return {};
  KeyPress key = keys.front();
  keys.pop_front();
  return key;
}

void FakeSpeaker::Tone(int frequency_hz, int milliseconds) {
  tones.push_back(frequency_hz);
  delays.push_back(milliseconds);
  if (echo_to_stderr) std::fprintf(stderr, "<tone %d Hz>\n", frequency_hz);
}

bool FaultyFileSystem::Fails(FileOp op) {
  log.push_back(op);
  return ++operations == fail_at;
}

FileHandle FaultyFileSystem::OpenExisting(std::string_view dos_path) {
  return Fails(FileOp::kOpen) ? kNoFile : real_.OpenExisting(dos_path);
}

FileHandle FaultyFileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  return Fails(FileOp::kCreate) ? kNoFile : real_.CreateText(dos_dir, name);
}

bool FaultyFileSystem::Seek(FileHandle file, uint64_t offset) {
  return !Fails(FileOp::kSeek) && real_.Seek(file, offset);
}

int64_t FaultyFileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  return Fails(FileOp::kRead) ? -1 : real_.Read(file, buffer);
}

int64_t FaultyFileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  if (!Fails(FileOp::kWrite)) return real_.Write(file, data);
  // A disk that fills up takes part of the data, then refuses.
  return real_.Write(file, data.first(data.size() / 2));
}

bool FaultyFileSystem::Sync(FileHandle file) { return !Fails(FileOp::kSync) && real_.Sync(file); }

bool FaultyFileSystem::Close(FileHandle file) {
  // A failed close still gives the handle up, as a real one does.
  bool fails = Fails(FileOp::kClose);
  return real_.Close(file) && !fails;
}

FileHandle FaultyFileSystem::CreateReplacement(FileHandle original) {
  return Fails(FileOp::kCreateReplacement) ? kNoFile : real_.CreateReplacement(original);
}

bool FaultyFileSystem::CommitReplacement(FileHandle original, FileHandle replacement) {
  return !Fails(FileOp::kCommitReplacement) && real_.CommitReplacement(original, replacement);
}

void FaultyFileSystem::DiscardReplacement(FileHandle replacement) {
  real_.DiscardReplacement(replacement);
}
