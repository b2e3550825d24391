// What the file system keeps on Windows between calls: the open files, the
// game's lock, the files given up as in use, and why the last step failed;
// and the helpers that work on these alone.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

class Entry;

struct NativeFileState {
  struct OpenFile {
    void* handle = nullptr;  // a Win32 HANDLE; nullptr when closed
    std::string path;
    std::string replaces;  // for a replacement: the path it replaces
    // Standard output taking a new version: what is written waits here for
    // CommitReplacement.
    bool stream = false;
    std::string gathered;
    FileError failure;  // of the last operation on it that failed
  };

  // Names are matched by the system here: no directory is ever read for them.
  int directory_listings() const { return 0; }

  FileHandle Register(void* handle, std::string path, std::string replaces = {});
  // Notes why an open, a creation, a check or a lock failed at `path`;
  // kNoFile.
  FileHandle Refuse(FileProblem problem, unsigned long error, const std::string& path);
  // Notes that a link at `path`, leading to `leads_to`, is left alone; kNoFile.
  FileHandle RefuseLink(const std::string& path, const std::string& leads_to);
  // Notes that an operation on `file` failed with the system's `error`.
  void Failed(FileHandle file, unsigned long error);
  OpenFile* Find(FileHandle file);
  FileHandle CreateTemporaryBeside(const std::string& target, const std::string& name,
                                   unsigned long attributes);
  // CreateFileW of `path`, the file `name` of the game, sharing reading
  // alone; INVALID_HANDLE_VALUE where it fails or that file is in use.
  void* OpenWaiting(const std::string& path, const std::string& name, unsigned long access,
                    unsigned long disposition, unsigned long flags);
  FileHandle OpenStream(const std::string& path);
  // Whether `entry` is the game's lock that this process holds.
  bool IsGameLock(const Entry& entry) const;
  void Warn(const std::string& line);

  std::vector<OpenFile> files_;
  FileError open_failure_;        // of the last failed step without a file
  void* game_lock_ = nullptr;     // the open lock file of the game, once taken
  FileError lock_failure_;        // of the last try that found the lock busy
  std::set<std::string> in_use_;  // the files given up, held by another program
  Console* diagnostics_ = nullptr;
};
