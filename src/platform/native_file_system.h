// The files of the system the program is built for, and the game's lock,
// which is taken in the game's directory as its files are found: every
// interface of the file system in one object, so that one handle names a file
// for all of them. What it keeps between calls, and the helpers that work on
// that alone, are its NativeFileState, one for each system.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "native_file_state.h"  // the system's own, from its folder
#include "platform/platform.h"

// The state is a base rather than a member so that the methods of each
// system name its fields and helpers as they are; private, so that nothing
// else does.
class NativeFileSystem final : public FileNames,
                               public OpenFiles,
                               public GameFiles,
                               public TextFiles,
                               public NewVersions,
                               public GameLock,
                               private NativeFileState {
 public:
  // `guard` holds off the end of the process while a new version is written
  // into a file in place, as the save's own rewrites are.
  explicit NativeFileSystem(RewriteGuard& guard) : NativeFileState(guard) {}
  ~NativeFileSystem() override;
  NativeFileSystem(const NativeFileSystem&) = delete;
  NativeFileSystem& operator=(const NativeFileSystem&) = delete;

  bool DirectoryExists(std::string_view dos_dir) override;
  std::string DirectoryPath(std::string_view dos_dir) override;
  bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) override;
  bool EntryExists(std::string_view host_path) override;
  std::string AbsolutePath(std::string_view host_path) override;

  std::string FullPath(FileHandle file) override;
  Status Seek(FileHandle file, uint64_t offset) override;
  Result<size_t> Read(FileHandle file, std::span<uint8_t> buffer) override;
  Status Write(FileHandle file, std::span<const uint8_t> data) override;
  Status WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) override;
  Status Sync(FileHandle file) override;
  void StartWriteBack(FileHandle file) override;
  Status Close(FileHandle file) override;

  Result<FileHandle> OpenExisting(std::string_view dos_dir, std::string_view name,
                                  OpenMode mode) override;
  void RemoveStaleReplacements(FileHandle original) override;
  FileHandle CreateReplacement(FileHandle original) override;
  Status WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) override;
  Status FinishReplacement(FileHandle original, FileHandle replacement) override;
  Status CommitReplacement(FileHandle original, FileHandle replacement) override;
  void DiscardReplacement(FileHandle replacement) override;

  Status CanCreateText(std::string_view dos_dir, std::string_view name) override;
  Result<FileHandle> CreateText(std::string_view dos_dir, std::string_view name) override;
  Result<FileHandle> OpenToRead(std::string_view host_path) override;

  Result<FileHandle> CreateNewVersion(std::string_view host_path) override;
  Result<FileHandle> CreateStandardOutputVersion() override;
  bool Gathers(FileHandle version) override;
  Status WriteWhole(FileHandle version, std::string text) override;
  Status CommitNewVersion(FileHandle version) override;
  Status CommitAsNewFile(FileHandle version, std::string_view host_path) override;
  void DiscardNewVersion(FileHandle version) override { DiscardReplacement(version); }

  Status LockGame(std::string_view dos_dir, std::string_view name) override;
#ifdef _WIN32

  // Where the lines for people about files go: a file in use, a lock that
  // cannot be had.
  void ReportTo(Console* console) { diagnostics_ = console; }
#endif
};
