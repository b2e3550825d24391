// What the file system keeps on a POSIX system between calls: the open
// files, the directories listed, the game's lock, and why the last step
// failed; and the helpers that work on these alone.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory_cache.h"
#include "platform/platform.h"
#include "rewrite_guard.h"

struct NativeFileState {
  struct OpenFile {
    int fd = -1;
    std::string path;      // the host path it was opened or created at
    std::string replaces;  // for a replacement: the path it replaces
    std::string target;    // what `path` leads to through its links, once asked
    // For a temporary file: the file made, told apart from any other that
    // may later have its name.
    uint64_t dev = 0;
    uint64_t ino = 0;
    // A new version written through a stream: what is written waits here
    // for CommitReplacement.
    bool stream = false;
    std::string gathered;
    FileError failure;  // of the last operation on it that failed
  };

  // How many directories have been read to find names in them.
  int directory_listings() const { return directories_.listings(); }

  FileHandle Register(int fd, std::string path, std::string replaces = {});
  // Notes why an open, a creation, a check or a lock failed at `path`;
  // kNoFile.
  FileHandle Refuse(FileProblem problem, int error, const std::string& path);
  // Notes that an operation on `file` failed with the system's `error`.
  void Failed(FileHandle file, int error);
  FileHandle RegisterStream(int fd, std::string path);
  OpenFile* Find(FileHandle file);
  // The path the text file `name` in `dos_dir` is made at, and in `dir` the
  // host directory it is in.
  // `seen`, where given, gets the entry at that path when it was there as
  // typed; it is left alone otherwise.
  std::string TextPlace(std::string_view dos_dir, std::string_view name, std::string& dir,
                        struct stat* seen = nullptr);
  // Whether the temporary file's name still is the file made.
  static bool StillMade(const OpenFile& file);
  // A temporary file made with `mode` (a replacement's own mode comes later:
  // 0600 until then), less the umask.
  FileHandle CreateTemporaryBeside(const std::string& target, std::string_view name,
                                   mode_t mode = 0600);
  // `files` is the file system this is the state of, which discards the
  // replacement once it is written or has failed.
  ReplaceStatus WriteNewVersionInPlace(FileSystem& files, FileHandle replacement);

  // Renames the new version `replacement` to the path it is to take, over
  // what is there or (`replacing` false) only where nothing is, flushes the
  // directory and closes it, and `original` with it; `files` closes them.
  ReplaceStatus RenameIntoPlace(FileSystem& files, FileHandle original, FileHandle replacement,
                                bool replacing);

  std::vector<OpenFile> files_;
  DirectoryCache directories_;
  FileError open_failure_;  // of the last failed step without a file
  int game_lock_ = -1;      // the match directory, open for its lock
  std::string game_lock_path_;
  bool game_locked_ = false;
  FileError lock_failure_;  // of the last try that found the lock busy
  // A new version written in place meets the limit and the hold the save does.
  PosixRewriteGuard rewrite_guard_;
};
