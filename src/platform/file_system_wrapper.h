// A file system that hands every call on, for file systems that change a
// few steps of another: the fakes of the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

// A `FileSystem` that hands every call to another one, so that a file system
// made for a test overrides only the steps it changes.
class FileSystemWrapper : public FileSystem {
 public:
  // Only binds the reference and calls nothing on `target`: FaultyFileSystem passes its own member
  // real_, which is constructed after this base. The target is not owned and must outlive the
  // wrapper.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  // A step that an override fails without asking the target leaves no reason there, so such a
  // class overrides this too, as FaultyFileSystem does for its injected errors.
  FileError FailureOf(FileHandle file) override { return target_.FailureOf(file); }
  bool DirectoryExists(std::string_view dos_dir) override {
    return target_.DirectoryExists(dos_dir);
  }
  std::string DirectoryPath(std::string_view dos_dir) override {
    return target_.DirectoryPath(dos_dir);
  }
  bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) override {
    return target_.IsParentDirectory(parent_dos, child_dos);
  }
  bool EntryExists(std::string_view host_path) override { return target_.EntryExists(host_path); }
  // An override that wants the real step calls FileSystemWrapper::OpenExisting by its qualified
  // name; an unqualified call would be virtual and come back to the override. The handle is the
  // target's own, with no table here to translate it.
  FileHandle OpenExisting(std::string_view dos_dir, std::string_view name, OpenMode mode) override {
    return target_.OpenExisting(dos_dir, name, mode);
  }
  FileHandle CreateText(std::string_view dos_dir, std::string_view name) override {
    return target_.CreateText(dos_dir, name);
  }
  FileHandle OpenToRead(std::string_view host_path) override {
    return target_.OpenToRead(host_path);
  }
  std::string FullPath(FileHandle file) override { return target_.FullPath(file); }
  std::string AbsolutePath(std::string_view host_path) override {
    return target_.AbsolutePath(host_path);
  }
  // Asks the target and not this object's CreateText, so an override that makes CreateText fail
  // leaves this answer unchanged unless this one is overridden as well.
  bool CanCreateText(std::string_view dos_dir, std::string_view name) override {
    return target_.CanCreateText(dos_dir, name);
  }
  bool Seek(FileHandle file, uint64_t offset) override { return target_.Seek(file, offset); }
  int64_t Read(FileHandle file, std::span<uint8_t> buffer) override {
    return target_.Read(file, buffer);
  }
  int64_t Write(FileHandle file, std::span<const uint8_t> data) override {
    return target_.Write(file, data);
  }
  bool Sync(FileHandle file) override { return target_.Sync(file); }
  // Does not go through this object's Write, so an override that counts or fails writes there does
  // not see those made at an offset.
  bool WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) override {
    return target_.WriteAt(file, offset, data);
  }
  void StartWriteBack(FileHandle file) override { target_.StartWriteBack(file); }
  bool Close(FileHandle file) override { return target_.Close(file); }
  FileHandle CreateReplacement(FileHandle original) override {
    return target_.CreateReplacement(original);
  }
  ReplaceStatus WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) override {
    return target_.WriteReplacement(replacement, data);
  }
  ReplaceStatus FinishReplacement(FileHandle original, FileHandle replacement) override {
    return target_.FinishReplacement(original, replacement);
  }
  ReplaceStatus CommitReplacement(FileHandle original, FileHandle replacement) override {
    return target_.CommitReplacement(original, replacement);
  }
  ReplaceStatus CommitAsNewFile(FileHandle replacement, std::string_view host_path) override {
    return target_.CommitAsNewFile(replacement, host_path);
  }
  // FaultyFileSystem does not override this, so a cleanup takes no operation number and does not
  // shift the step that fail_at picks.
  void DiscardReplacement(FileHandle replacement) override {
    target_.DiscardReplacement(replacement);
  }
  FileHandle CreateNewVersion(std::string_view host_path) override {
    return target_.CreateNewVersion(host_path);
  }
  FileHandle CreateStandardOutputVersion() override {
    return target_.CreateStandardOutputVersion();
  }
  void RemoveStaleReplacements(FileHandle original) override {
    target_.RemoveStaleReplacements(original);
  }

 private:
  // Being a reference, it cannot be rebound, so wrappers cannot be assigned; a copy of one works
  // on the same target.
  FileSystem& target_;
};
