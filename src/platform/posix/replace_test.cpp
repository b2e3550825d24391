#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "native_platform.h"
#include "tools/test_files.h"

namespace {

TEST(PosixGameLock, OneHolderAtATimeAndNothingLeftBehind) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  const std::string match = dir.path() + "/";
  auto first = std::make_unique<PosixFileSystem>();
  PosixFileSystem second;
  EXPECT_EQ(first->LockGame(match), LockStatus::kLocked);
  EXPECT_EQ(first->LockGame(match), LockStatus::kLocked);  // still its own
  EXPECT_EQ(second.LockGame(match), LockStatus::kBusy);
  EXPECT_EQ(second.LockGame(match), LockStatus::kBusy);
  first.reset();  // the run ends
  EXPECT_EQ(second.LockGame(match), LockStatus::kLocked);
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"ship.hst"});
  PosixFileSystem elsewhere;
  EXPECT_EQ(elsewhere.LockGame(dir.path() + "/nowhere/"), LockStatus::kUnavailable);
}

// A killed run's replacement goes; one that a running process still holds,
// or that has no lock of the game behind it, stays.
TEST(PosixReplacement, StaleOnesGoOnlyUnderTheGamesLock) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  ASSERT_TRUE(WriteFileText(dir / ".ship.hst.skyhaul-Ab12Cd", "killed"));
  const std::string match = dir.path() + "/";

  PosixFileSystem saving;  // a run at work on the same file, through another game
  FileHandle busy_original = saving.OpenExisting(match, "ship.hst");
  ASSERT_NE(busy_original, kNoFile);
  FileHandle busy = saving.CreateReplacement(busy_original);
  ASSERT_NE(busy, kNoFile);
  const std::set<std::string> all = EntriesOf(dir.path());
  ASSERT_EQ(all.size(), 3U);

  PosixFileSystem files;
  FileHandle original = files.OpenExisting(match, "ship.hst");
  ASSERT_NE(original, kNoFile);
  files.RemoveStaleReplacements(original);
  EXPECT_EQ(EntriesOf(dir.path()), all);  // without the lock nothing goes
  ASSERT_EQ(files.LockGame(match), LockStatus::kLocked);
  files.RemoveStaleReplacements(original);
  std::set<std::string> left = all;
  left.erase(".ship.hst.skyhaul-Ab12Cd");
  EXPECT_EQ(EntriesOf(dir.path()), left);

  saving.DiscardReplacement(busy);
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"ship.hst"});
  EXPECT_TRUE(files.Close(original));
  EXPECT_TRUE(saving.Close(busy_original));
}

TEST(PosixReplacement, CommitPutsItInPlaceAndClosesBoth) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "old"));
  ASSERT_EQ(::chmod((dir / "ship.hst").c_str(), 0604), 0);
  PosixFileSystem files;
  FileHandle original = files.OpenExisting(dir.path() + "/", "ship.hst");
  ASSERT_NE(original, kNoFile);
  FileHandle replacement = files.CreateReplacement(original);
  ASSERT_NE(replacement, kNoFile);
  const uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_EQ(files.WriteReplacement(replacement, data), ReplaceStatus::kDone);
  EXPECT_EQ(files.FinishReplacement(original, replacement), ReplaceStatus::kDone);
  EXPECT_EQ(files.CommitReplacement(original, replacement), ReplaceStatus::kDone);
  EXPECT_EQ(ReadFileText(dir / "ship.hst"), "new");
  EXPECT_EQ(std::filesystem::status(dir / "ship.hst").permissions(),
            static_cast<std::filesystem::perms>(0604));
  EXPECT_FALSE(files.Close(original));
  EXPECT_FALSE(files.Close(replacement));
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"ship.hst"});
}

}  // namespace
