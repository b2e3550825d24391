// The files of the system the program is built for, and the game's lock,
// which is taken in the game's directory as its files are found. The one
// class is declared here for every system; what each keeps between calls,
// and the helpers that work on that alone, are its NativeFileState.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

#ifdef _WIN32
#include "platform/win32/native_file_state.h"
#else
#include "platform/posix/native_file_state.h"
#endif

// A stream's text is gathered whole and written once it is complete, so a
// write at an offset patches what is gathered; false where it would reach
// past its end.
inline bool PatchGathered(std::string& gathered, uint64_t offset, std::span<const uint8_t> data) {
  if (offset > gathered.size() || data.size() > gathered.size() - offset) return false;
  gathered.replace(static_cast<size_t>(offset), data.size(),
                   reinterpret_cast<const char*>(data.data()), data.size());
  return true;
}

// The state is a base rather than a member so that the methods of each
// system name its fields and helpers as they are; private, so that nothing
// else does.
class NativeFileSystem final : public FileSystem, public GameLock, private NativeFileState {
 public:
  NativeFileSystem() = default;
  ~NativeFileSystem() override;
  NativeFileSystem(const NativeFileSystem&) = delete;
  NativeFileSystem& operator=(const NativeFileSystem&) = delete;

  FileError FailureOf(FileHandle file) override;
  bool DirectoryExists(std::string_view dos_dir) override;
  std::string DirectoryPath(std::string_view dos_dir) override;
  bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) override;
  bool EntryExists(std::string_view host_path) override;
  FileHandle OpenExisting(std::string_view dos_dir, std::string_view name, OpenMode mode) override;
  FileHandle CreateText(std::string_view dos_dir, std::string_view name) override;
  FileHandle OpenToRead(std::string_view host_path) override;
  std::string FullPath(FileHandle file) override;
  std::string AbsolutePath(std::string_view host_path) override;
  bool CanCreateText(std::string_view dos_dir, std::string_view name) override;
  bool Seek(FileHandle file, uint64_t offset) override;
  int64_t Read(FileHandle file, std::span<uint8_t> buffer) override;
  int64_t Write(FileHandle file, std::span<const uint8_t> data) override;
  bool Sync(FileHandle file) override;
  bool WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) override;
  void StartWriteBack(FileHandle file) override;
  bool Close(FileHandle file) override;
  FileHandle CreateReplacement(FileHandle original) override;
  ReplaceStatus WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) override;
  ReplaceStatus FinishReplacement(FileHandle original, FileHandle replacement) override;
  ReplaceStatus CommitReplacement(FileHandle original, FileHandle replacement) override;
  ReplaceStatus CommitAsNewFile(FileHandle replacement, std::string_view host_path) override;
  void DiscardReplacement(FileHandle replacement) override;
  FileHandle CreateNewVersion(std::string_view host_path) override;
  FileHandle CreateStandardOutputVersion() override;
  void RemoveStaleReplacements(FileHandle original) override;
  LockStatus LockGame(std::string_view dos_dir) override;
  FileError FailureOfLock() override { return lock_failure_; }

  // How many directories have been read to find names in them.
  using NativeFileState::directory_listings;

#ifdef _WIN32
  // Where the lines for people about files go: a file in use, a lock that
  // cannot be had.
  void ReportTo(Console* console) { diagnostics_ = console; }
#endif
};
