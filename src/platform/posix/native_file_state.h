// What the file system keeps on a POSIX system between calls: the open
// files, the directories listed and the game's lock; and the helpers that
// work on these alone.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "directory_cache.h"
#include "platform/platform.h"
#include "write_access.h"

struct NativeFileState {
  explicit NativeFileState(RewriteGuard& guard) : rewrite_guard_(guard) {}

  struct OpenFile {
    int fd = -1;
    std::string path;      // the host path it was opened or created at
    std::string replaces;  // for a replacement: the path it replaces
    std::string target;    // what `path` leads to through its links, once asked
    // The file as it was looked at as it was opened or made (or when its
    // target was asked), for the steps of the save that follow at once.
    struct stat seen {};
    bool seen_now = false;
    // Where reads and writes through the descriptor go on, as Seek, Read and
    // Write moved it.
    uint64_t position = 0;
    // For a temporary file: the file made, told apart from any other that
    // may later have its name.
    uint64_t dev = 0;
    uint64_t ino = 0;
    // A new version written through a stream: what is written waits here
    // for CommitReplacement, but for the null device's (`keeps_nothing`),
    // which is written at once: nothing can be seen of it in part.
    bool stream = false;
    bool keeps_nothing = false;
    std::string gathered;
    // A replacement's small first piece (the head), written with the next;
    // the failure of writing it where that was done on its own.
    std::string held;
    Status held_failure;
  };

  FileHandle Register(int fd, std::string path, std::string replaces = {});
  // Registers a file with what it was seen to be as it was opened.
  FileHandle RegisterSeen(int fd, std::string path, const struct stat& seen);
  // Why an open, a creation or a check failed at `path`.
  static Status RefusedAt(FileProblem problem, int error, const std::string& path);
  static Result<FileHandle> Refuse(FileProblem problem, int error, const std::string& path) {
    return {kNoFile, RefusedAt(problem, error, path)};
  }
  // The failure of an operation on `file`, with the system's `error`.
  Status Failed(FileHandle file, int error);
  FileHandle RegisterStream(int fd, std::string path, bool keeps_nothing = false);
  OpenFile* Find(FileHandle file);
  // The path the text file `name` in `dos_dir` is made at, and in `dir` the
  // host directory it is in.
  // `seen`, where given, gets the entry at that path when it was there as
  // typed; it is left alone otherwise.
  std::string TextPlace(std::string_view dos_dir, std::string_view name, std::string& dir,
                        EntrySeen* seen = nullptr);
  // Whether the temporary file's name still is the file made.
  static bool StillMade(const OpenFile& file);
  // A temporary file made with `mode` (a replacement's own mode comes later:
  // 0600 until then), less the umask.
  Result<FileHandle> CreateTemporaryBeside(const std::string& target, std::string_view name,
                                           mode_t mode = 0600);
  // Flushes the directory that holds `path`, so that a rename in it is on
  // the disk.
  void SyncDirectoryOf(const std::string& path);
  // Writes `first` and then `second` to the replacement, in one call where
  // the file takes them whole.
  Status WriteReplacementParts(FileHandle replacement, std::span<const uint8_t> first,
                               std::span<const uint8_t> second);
  // Writes what the replacement holds back, if anything; a failure of that
  // is its answer from then on.
  Status WriteHeld(FileHandle replacement);
  // Closes the open file, once.
  Status CloseOpen(FileHandle file);
  // Closes the replacement if it is open and removes it.
  void DiscardOpen(FileHandle replacement);
  // Writes the whole of a stream's new version and closes it.
  Status WriteStream(FileHandle version);
  // Writes the new version `replacement` into the file it was to take the
  // place of, and discards it.
  Status WriteNewVersionInPlace(FileHandle replacement);
  // Renames the new version `replacement` to the path it is to take, over
  // what is there or (`replacing` false) only where nothing is, flushes the
  // directory and closes it, and `original` with it.
  Status RenameIntoPlace(FileHandle original, FileHandle replacement, bool replacing);

  std::vector<OpenFile> files_;
  DirectoryCache directories_;
  int game_lock_ = -1;  // the match directory, open for its lock
  std::string game_lock_path_;
  bool game_locked_ = false;
  // A new version written in place meets the limit and the hold the save does.
  RewriteGuard& rewrite_guard_;
};
