// What the file system keeps on Windows between calls: the open files, the
// game's lock and the files given up as in use; and the helpers that work on
// these alone.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

class Entry;

struct NativeFileState {
  explicit NativeFileState(RewriteGuard& /*guard*/) {}

  struct OpenFile {
    void* handle = nullptr;  // a Win32 HANDLE; nullptr when closed
    std::string path;
    std::string replaces;  // for a replacement: the path it replaces
    // Standard output taking a new version: what is written waits here for
    // CommitReplacement.
    bool stream = false;
    std::string gathered;
  };

  FileHandle Register(void* handle, std::string path, std::string replaces = {});
  // Why an open, a creation, a check or a lock failed at `path`.
  static Status RefusedAt(FileProblem problem, unsigned long error, const std::string& path);
  static Result<FileHandle> Refuse(FileProblem problem, unsigned long error,
                                   const std::string& path) {
    return {kNoFile, RefusedAt(problem, error, path)};
  }
  // Why a link at `path`, leading to `leads_to`, is left alone.
  static Status LinkRefusedAt(const std::string& path, const std::string& leads_to);
  static Result<FileHandle> RefuseLink(const std::string& path, const std::string& leads_to) {
    return {kNoFile, LinkRefusedAt(path, leads_to)};
  }
  // The failure of an operation on `file`, with the system's `error`.
  Status Failed(FileHandle file, unsigned long error);
  OpenFile* Find(FileHandle file);
  Result<FileHandle> CreateTemporaryBeside(const std::string& target, const std::string& name,
                                           unsigned long attributes);
  // CreateFileW of `path`, the file `name` of the game, sharing reading
  // alone; INVALID_HANDLE_VALUE where it fails or that file is in use.
  void* OpenWaiting(const std::string& path, const std::string& name, unsigned long access,
                    unsigned long disposition, unsigned long flags);
  Result<FileHandle> OpenStream(const std::string& path);
  // Writes the whole of a stream's new version and closes it.
  Status WriteStream(FileHandle version);
  // Whether `entry` is the game's lock that this process holds.
  bool IsGameLock(const Entry& entry) const;
  void Warn(const std::string& line);

  std::vector<OpenFile> files_;
  void* game_lock_ = nullptr;     // the open lock file of the game, once taken
  std::set<std::string> in_use_;  // the files given up, held by another program
  Console* diagnostics_ = nullptr;
};
