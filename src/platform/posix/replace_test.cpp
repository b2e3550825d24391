#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "native_platform.h"
#include "signals.h"
#include "tests/own_mounts_posix.h"
#include "tests/support/child_process_posix.h"
#include "tools/test_files.h"

namespace {

// The guard of every file system here: the process's own.
RewriteGuard& Guard() {
  static NativeRewriteGuard guard;
  return guard;
}

TEST(PosixGameLock, OneHolderAtATimeAndNothingLeftBehind) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  const std::string match = dir.path() + "/";
  auto first = std::make_unique<NativeFileSystem>(Guard());
  NativeFileSystem second{Guard()};
  EXPECT_TRUE(first->LockGame(match, "Skyhaul.lock").ok());
  EXPECT_TRUE(first->LockGame(match, "Skyhaul.lock").ok());  // still its own
  EXPECT_EQ(second.LockGame(match, "Skyhaul.lock").problem, FileProblem::kHeld);
  EXPECT_EQ(second.LockGame(match, "Skyhaul.lock").problem, FileProblem::kHeld);
  first.reset();  // the run ends
  EXPECT_TRUE(second.LockGame(match, "Skyhaul.lock").ok());
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"ship.hst"});
  NativeFileSystem elsewhere{Guard()};
  EXPECT_EQ(elsewhere.LockGame(dir.path() + "/nowhere/", "Skyhaul.lock").problem,
            FileProblem::kUnavailable);
}

// A killed run's replacement goes; one that a running process still holds,
// or that has no lock of the game behind it, stays. Each run takes the first
// name no running process holds.
TEST(PosixReplacement, StaleOnesGoOnlyUnderTheGamesLock) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  ASSERT_TRUE(WriteFileText(dir / ".ship.hst.skyhaul-3", "killed"));
  const std::string match = dir.path() + "/";

  NativeFileSystem saving{Guard()};  // two runs at work on the same file, through other games
  NativeFileSystem also_saving{Guard()};
  FileHandle busy_original = saving.OpenExisting(match, "ship.hst", OpenMode::kReadWrite).value;
  FileHandle other_original =
      also_saving.OpenExisting(match, "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(busy_original, kNoFile);
  ASSERT_NE(other_original, kNoFile);
  FileHandle busy = saving.CreateReplacement(busy_original);
  FileHandle other = also_saving.CreateReplacement(other_original);
  ASSERT_NE(busy, kNoFile);
  ASSERT_NE(other, kNoFile);
  const std::set<std::string> all = {"ship.hst", ".ship.hst.skyhaul-1", ".ship.hst.skyhaul-2",
                                     ".ship.hst.skyhaul-3"};
  ASSERT_EQ(EntriesOf(dir.path()), all);

  NativeFileSystem files{Guard()};
  FileHandle original = files.OpenExisting(match, "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  files.RemoveStaleReplacements(original);
  EXPECT_EQ(EntriesOf(dir.path()), all);  // without the lock nothing goes
  ASSERT_TRUE(files.LockGame(match, "Skyhaul.lock").ok());
  files.RemoveStaleReplacements(original);
  std::set<std::string> left = all;
  left.erase(".ship.hst.skyhaul-3");
  EXPECT_EQ(EntriesOf(dir.path()), left);

  saving.DiscardReplacement(busy);
  also_saving.DiscardReplacement(other);
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"ship.hst"});
  EXPECT_TRUE(files.Close(original).ok());
  EXPECT_TRUE(saving.Close(busy_original).ok());
  EXPECT_TRUE(also_saving.Close(other_original).ok());
}

// The file a killed run left under the first name is replaced by a new one
// of this run's own; a name that something else holds is passed over.
TEST(PosixReplacement, TakesOverAKilledRunsNameAndPassesOverOthers) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  ASSERT_TRUE(WriteFileText(dir / ".ship.hst.skyhaul-1", "killed"));
  ASSERT_EQ(::chmod((dir / ".ship.hst.skyhaul-1").c_str(), 0666), 0);
  NativeFileSystem files{Guard()};
  FileHandle original =
      files.OpenExisting(dir.path() + "/", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  FileHandle replacement = files.CreateReplacement(original);
  ASSERT_NE(replacement, kNoFile);
  EXPECT_EQ(ReadFileText(dir / ".ship.hst.skyhaul-1"), "");
  EXPECT_EQ(std::filesystem::status(dir / ".ship.hst.skyhaul-1").permissions(),
            static_cast<std::filesystem::perms>(0600));
  files.DiscardReplacement(replacement);

  ASSERT_TRUE(MakeDirectory(dir / ".ship.hst.skyhaul-1"));
  ASSERT_EQ(::symlink("ship.hst", (dir / ".ship.hst.skyhaul-2").c_str()), 0);
  replacement = files.CreateReplacement(original);
  ASSERT_NE(replacement, kNoFile);
  EXPECT_EQ(EntriesOf(dir.path()),
            (std::set<std::string>{"ship.hst", ".ship.hst.skyhaul-1", ".ship.hst.skyhaul-2",
                                   ".ship.hst.skyhaul-3"}));
  EXPECT_EQ(ReadFileText(dir / "ship.hst"), "game");
  files.DiscardReplacement(replacement);
  EXPECT_TRUE(files.Close(original).ok());
}

// When every name is held by a running process there is no replacement:
// the file is then written in place.
TEST(PosixReplacement, NoneWhenEveryNameIsHeld) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  std::vector<int> held;
  for (int number = 1; number <= 8; ++number) {
    const std::string name = dir / (".ship.hst.skyhaul-" + std::to_string(number));
    ASSERT_TRUE(WriteFileText(name, "at work"));
    held.push_back(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.back(), 0);
    ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
  }
  NativeFileSystem files{Guard()};
  FileHandle original =
      files.OpenExisting(dir.path() + "/", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  EXPECT_EQ(files.CreateReplacement(original), kNoFile);
  ::close(held.back());  // that run ends: its name is free again
  held.pop_back();
  FileHandle replacement = files.CreateReplacement(original);
  EXPECT_NE(replacement, kNoFile);
  EXPECT_EQ(ReadFileText(dir / ".ship.hst.skyhaul-8"), "");
  files.DiscardReplacement(replacement);
  for (int fd : held) ::close(fd);
  EXPECT_TRUE(files.Close(original).ok());
}

TEST(PosixReplacement, CommitPutsItInPlaceAndClosesBoth) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "old"));
  ASSERT_EQ(::chmod((dir / "ship.hst").c_str(), 0604), 0);
  NativeFileSystem files{Guard()};
  FileHandle original =
      files.OpenExisting(dir.path() + "/", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  FileHandle replacement = files.CreateReplacement(original);
  ASSERT_NE(replacement, kNoFile);
  const uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_TRUE(files.WriteReplacement(replacement, data).ok());
  EXPECT_TRUE(files.FinishReplacement(original, replacement).ok());
  EXPECT_TRUE(files.CommitReplacement(original, replacement).ok());
  EXPECT_EQ(ReadFileText(dir / "ship.hst"), "new");
  EXPECT_EQ(std::filesystem::status(dir / "ship.hst").permissions(),
            static_cast<std::filesystem::perms>(0604));
  EXPECT_FALSE(files.Close(original).ok());
  EXPECT_FALSE(files.Close(replacement).ok());
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"ship.hst"});
}

// A stream's new version takes a text handed to it whole as it is, and what
// is written after it, and writes it all at the commit; a file's is written
// as it comes.
TEST(PosixReplacement, AStreamGathersATextHandedWholeAndAFileWritesIt) {
  ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  NativeFileSystem files{Guard()};
  const FileHandle stream = files.CreateNewVersion(fifo).value;
  ASSERT_NE(stream, kNoFile);
  EXPECT_TRUE(files.Gathers(stream));
  EXPECT_TRUE(files.WriteWhole(stream, "whole text;").ok());
  const uint8_t more[] = {' ', 'm', 'o', 'r', 'e'};
  EXPECT_TRUE(files.Write(stream, more).ok());
  const uint8_t patch[] = {'W'};
  EXPECT_TRUE(files.WriteAt(stream, 0, patch).ok());
  EXPECT_TRUE(files.WriteWhole(stream, "; last").ok());
  char got[64];
  EXPECT_EQ(::read(reader, got, sizeof got), -1);  // nothing before the commit
  EXPECT_TRUE(files.CommitNewVersion(stream).ok());
  const ssize_t n = ::read(reader, got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "Whole text; more; last");
  ::close(reader);

  const FileHandle file = files.CreateNewVersion(dir / "report.jsonl").value;
  ASSERT_NE(file, kNoFile);
  EXPECT_FALSE(files.Gathers(file));
  EXPECT_TRUE(files.WriteWhole(file, "first").ok());
  EXPECT_TRUE(files.WriteWhole(file, ", then").ok());
  EXPECT_TRUE(files.CommitNewVersion(file).ok());
  EXPECT_EQ(ReadFileText(dir / "report.jsonl"), "first, then");
}

// A new version's temporary file is named after no file: a report's name
// may be as long as any, and several reports share the eight names.
TEST(PosixReplacement, ANewVersionsTemporaryNameIsTheSameForEveryName) {
  ScratchDir dir;
  const std::string longest = std::string(249, 'r') + ".jsonl";
  NativeFileSystem files{Guard()};
  FileHandle first = files.CreateNewVersion(dir / longest).value;
  FileHandle second = files.CreateNewVersion(dir / "other.jsonl").value;
  ASSERT_NE(first, kNoFile);
  ASSERT_NE(second, kNoFile);
  EXPECT_EQ(EntriesOf(dir.path()),
            (std::set<std::string>{".report.skyhaul-1", ".report.skyhaul-2"}));
  const uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_TRUE(files.Write(first, data).ok());
  EXPECT_TRUE(files.CommitNewVersion(first).ok());
  files.DiscardReplacement(second);
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{longest});
  EXPECT_EQ(ReadFileText(dir / longest), "new");
}

// Once another file has taken a temporary file's name, that name is no
// longer this run's: neither dropping the temporary file nor putting it in
// place touches the other file.
TEST(PosixReplacement, ANameTakenByAnotherFileIsLeftToIt) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "put in place" : "dropped");
    ScratchDir dir;
    NativeFileSystem files{Guard()};
    FileHandle report = files.CreateNewVersion(dir / "report.jsonl").value;
    ASSERT_NE(report, kNoFile);
    ASSERT_TRUE(WriteFileText(dir / "theirs", "another run's"));
    ASSERT_EQ(::rename((dir / "theirs").c_str(), (dir / ".report.skyhaul-1").c_str()), 0);
    if (commit) {
      EXPECT_EQ(files.CommitNewVersion(report).problem, FileProblem::kSystem);
    }
    files.DiscardReplacement(report);
    EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{".report.skyhaul-1"});
    EXPECT_EQ(ReadFileText(dir / ".report.skyhaul-1"), "another run's");
  }
}

// A signal that ends the run removes its temporary file, but not another
// file that has taken its name since.
TEST(PosixReplacement, ASignalRemovesTheTemporaryFileOnlyWhileItHasItsName) {
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "the name taken by another file" : "the run's own file");
    ScratchDir dir;
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = StartInChild([&dir, &ready] {
      InstallSignalHandlers();
      NativeFileSystem files{Guard()};
      const char made = files.CreateNewVersion(dir / "report.jsonl").value != kNoFile ? 'y' : 'n';
      if (::write(ready[1], &made, 1) != 1) return 1;
      for (;;) ::pause();
    });
    ASSERT_GT(child, 0);
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(made, 'y');
    if (taken) {
      ASSERT_TRUE(WriteFileText(dir / "theirs", "another run's"));
      ASSERT_EQ(::rename((dir / "theirs").c_str(), (dir / ".report.skyhaul-1").c_str()), 0);
    }
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    const ChildEnd end = WaitForChild(child);
    EXPECT_EQ(end.signal, SIGTERM);
    if (taken) {
      EXPECT_EQ(ReadFileText(dir / ".report.skyhaul-1"), "another run's");
    } else {
      EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{});
    }
  }
}

// The guard that watches a rewrite in place, and the file-size limit it
// answers for.
class WatchingGuard final : public RewriteGuard {
 public:
  bool SizeLimitAllows(uint64_t size) override { return size <= limit; }
  void BeginRewriteInPlace() override { ++begun; }
  void EndRewriteInPlace() override { ++ended; }

  uint64_t limit = UINT64_MAX;
  int begun = 0;
  int ended = 0;
};

// A new version whose place takes no rename (a file mounted there) goes
// into the file in place under the guard the file system was given, which
// the save's own rewrites meet too: its limit and its hold.
TEST(PosixReplacement, ANewVersionWrittenInPlaceMeetsTheGuardItWasGiven) {
  if (std::string why = OwnMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const bool within_limit : {true, false}) {
    SCOPED_TRACE(within_limit ? "within the limit" : "beyond the limit");
    ScratchDir dir;
    const std::string report = dir / "report.jsonl";
    ASSERT_TRUE(WriteFileText(report, "old report"));
    ASSERT_TRUE(WriteFileText(dir / "volume", "old report"));
    if (::mount((dir / "volume").c_str(), report.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    const Mount unmount(report);
    WatchingGuard guard;
    guard.limit = within_limit ? 10 : 9;
    NativeFileSystem files{guard};
    const Result<FileHandle> made = files.CreateNewVersion(report);
    ASSERT_TRUE(made.ok());
    const std::string text = "new report";
    ASSERT_TRUE(files
                    .Write(made.value,
                           std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
                    .ok());
    const Status put = files.CommitNewVersion(made.value);
    EXPECT_EQ(put.ok(), within_limit);
    EXPECT_EQ(ReadFileText(report), within_limit ? "new report" : "old report");
    EXPECT_EQ(guard.begun, within_limit ? 1 : 0);
    EXPECT_EQ(guard.ended, guard.begun);
    if (!within_limit) {
      EXPECT_EQ(put.error, EFBIG);
      EXPECT_EQ(put.path, report);
    }
    EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"report.jsonl", "volume"}));
  }
}

}  // namespace
