/*
 * Runs the Windows file system on real files: opening, the log, replacing a file and the game's
 * lock. The file tests prepare a ScratchDir, act through NativeFileSystem and then look at the
 * returned status and at the disk, often by counting entries. Two such objects in one process
 * stand for two runs, because each keeps its own open handles and its own lock. A replacement is
 * created from an open original, written, finished, and then either committed or discarded. The
 * tests share just the guard, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "native_platform.h"
#include "tools/test_files.h"

namespace {

// The guard of every file system here: the process's own.
RewriteGuard& Guard() {
  // Made at the first call and kept until the process ends, so a reference given to a file system
  // stays valid for as long as the tests run.
  static NativeRewriteGuard guard;
  return guard;
}

// The result is a view that owns nothing. A literal passed here becomes a temporary string that
// lives until the end of the full expression, so the span may be passed straight to a call but
// must not be stored.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Counts files and folders alike, hidden ones too, which matters because the lock file is hidden.
// A search that cannot start gives -1, which no expected count equals, so it is not mistaken for
// an empty directory's 0.
int EntriesBeside(const ScratchDir& dir) {
  int entries = 0;
  WIN32_FIND_DATAA found{};
  HANDLE search = ::FindFirstFileA((dir.path() + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  do {
    if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..") ++entries;
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return entries;
}

TEST(Win32FileSystem, OpensOnlyWhatItMayWrite) {
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
    SCOPED_TRACE(mode == OpenMode::kRead ? "for reading" : "for reading and writing");
    ScratchDir dir;
    ASSERT_TRUE(WriteFileText(dir / "SHIP.HST", "abc"));
    NativeFileSystem files{Guard()};
    FileHandle ship =
        files.OpenExisting(dir.path() + "\\", "ship.hst", mode).value;  // names ignore case here
    ASSERT_NE(ship, kNoFile);
    // Exactly the length of "abc", so one read has to fill it.
    uint8_t bytes[3] = {};
    const Result<size_t> read = files.Read(ship, bytes);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value, 3U);
    // Only the open for writing may write.
    ASSERT_TRUE(files.Seek(ship, 0).ok());
    // One comparison serves both passes: the write must fail under kRead and succeed under
    // kReadWrite.
    EXPECT_EQ(files.Write(ship, Bytes("x")).ok(), mode == OpenMode::kReadWrite);
    EXPECT_TRUE(files.Close(ship).ok());
    ASSERT_TRUE(MakeDirectory(dir / "hullspec.dat"));
    const Result<FileHandle> directory =
        files.OpenExisting(dir.path() + "\\", "hullspec.dat", mode);
    EXPECT_EQ(directory.value, kNoFile);
    EXPECT_EQ(directory.status.problem, FileProblem::kNotRegular);
    // Read-only for every user, as on DOS, even where the system would let
    // this process write it (Wine as root).
    ASSERT_TRUE(::SetFileAttributesA((dir / "SHIP.HST").c_str(), FILE_ATTRIBUTE_READONLY));
    const Result<FileHandle> read_only = files.OpenExisting(dir.path() + "\\", "ship.hst", mode);
    EXPECT_EQ(read_only.value, kNoFile);
    EXPECT_EQ(read_only.status.problem, FileProblem::kReadOnly);
    // Made writable again, since Windows refuses to delete a read-only file and that would hinder
    // removing the directory.
    ASSERT_TRUE(::SetFileAttributesA((dir / "SHIP.HST").c_str(), FILE_ATTRIBUTE_NORMAL));
    // Missing, at the path as tried, absolute.
    const Result<FileHandle> absent = files.OpenExisting(dir.path() + "\\", "Skyhaul.log", mode);
    EXPECT_EQ(absent.value, kNoFile);
    const Status& missing = absent.status;
    EXPECT_EQ(missing.problem, FileProblem::kMissing);
    // Skips the drive letter, which differs between machines: "C:\dir" gives ":\" here.
    EXPECT_EQ(missing.path.substr(1, 2), ":\\") << missing.path;
    // The 12 is the length of the expected ending: one backslash and the 11 characters of
    // "Skyhaul.log".
    EXPECT_EQ(missing.path.substr(missing.path.size() - 12), "\\Skyhaul.log") << missing.path;
  }
}

// The system's words for an error, as a line's end takes them: no line end,
// no full stop.
TEST(Win32FileSystem, TheSystemsWordsForAnError) {
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
    const std::string text = SystemErrorText(static_cast<SystemError>(error));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // Calling back() needs a text that is not empty, which the assertion above has made sure of.
    EXPECT_NE(text.back(), '.') << text;
  }
  // Two errors must read differently, so one fixed phrase for every error would not pass.
  EXPECT_NE(SystemErrorText(ERROR_FILE_NOT_FOUND), SystemErrorText(ERROR_ACCESS_DENIED));
}

// Whether the log could be made is told from the attributes, and asking
// leaves everything as it was.
TEST(Win32FileSystem, TellsWhetherTheLogCouldBeMade) {
  struct Case {
    const char* name;
    // Prepares the scratch directory and returns whether that worked. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    bool (*make)(const ScratchDir& dir);
    const char* dir;  // the log's directory below the scratch directory
    bool can;
  };
  const Case cases[] = {
      {"no log yet", [](const ScratchDir&) { return true; }, "", true},
      {"an earlier log",
       [](const ScratchDir& d) { return WriteFileText(d / "SKYHAUL.LOG", "old"); }, "", true},
      {"a read-only log",
       [](const ScratchDir& d) {
         // The attribute is set only once the file is written, and a failure of either step stops
         // the test at the assertion on make.
         return WriteFileText(d / "Skyhaul.log", "old") &&
                ::SetFileAttributesA((d / "Skyhaul.log").c_str(), FILE_ATTRIBUTE_READONLY);
       },
       "", false},
      {"a directory of that name",
       [](const ScratchDir& d) { return MakeDirectory(d / "Skyhaul.log"); }, "", false},
      {"no such directory", [](const ScratchDir&) { return true; }, "missing\\", false},
      {"a file where the directory should be",
       [](const ScratchDir& d) { return WriteFileText(d / "file", "x"); }, "file\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(c.make(dir));
    // Taken after the setup and compared after the question, so a probe file left behind or an
    // earlier log removed would show. With an earlier log the count is 1 both times.
    const int entries = EntriesBeside(dir);
    NativeFileSystem files{Guard()};
    EXPECT_EQ(files.CanCreateText(dir.path() + "\\" + c.dir, "Skyhaul.log").ok(), c.can);
    EXPECT_EQ(EntriesBeside(dir), entries);
    ::SetFileAttributesA((dir / "Skyhaul.log").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Both endings of a replacement start from the same steps. A commit closes both handles and moves
// the new file over the old; a discard deletes the new file and leaves the original open, so the
// caller still has to close it.
TEST(Win32FileSystem, ReplacementTakesThePlaceOfTheFileOrGoes) {
  for (bool commit : {true, false}) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFileText(dir / "ship.hst", "old contents"));
    NativeFileSystem files{Guard()};
    FileHandle original =
        files.OpenExisting(dir.path() + "\\", "ship.hst", OpenMode::kReadWrite).value;
    ASSERT_NE(original, kNoFile);
    FileHandle replacement = files.CreateReplacement(original);
    ASSERT_NE(replacement, kNoFile);
    EXPECT_TRUE(files.WriteReplacement(replacement, Bytes("new")).ok());
    // Has to come while both handles are open: it compares the owner and access list of the two
    // files, then flushes the new contents to the disk before anything is moved.
    EXPECT_TRUE(files.FinishReplacement(original, replacement).ok());
    if (commit) {
      EXPECT_TRUE(files.CommitReplacement(original, replacement).ok());
      EXPECT_FALSE(files.Close(original).ok());  // closed with the commit
    } else {
      files.DiscardReplacement(replacement);
      EXPECT_TRUE(files.Close(original).ok());
    }
    EXPECT_EQ(ReadFileText(dir / "ship.hst"), commit ? "new" : "old contents");
    EXPECT_EQ(EntriesBeside(dir), 1);  // nothing is left beside it
  }
}

TEST(Win32FileSystem, OneRunHoldsTheGameAndLeavesNothingBehind) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  const std::string match = dir.path() + "\\";
  // Held by pointer so that this run can be ended in the middle of the test while the second one
  // lives on.
  auto first = std::make_unique<NativeFileSystem>(Guard());
  NativeFileSystem second{Guard()};
  EXPECT_TRUE(first->LockGame(match, "Skyhaul.lock").ok());
  // The lock belongs to the handle, not the process, so a second file system in the same process
  // is refused like another run. The answer comes at once, without waiting for the holder.
  EXPECT_EQ(second.LockGame(match, "Skyhaul.lock").problem, FileProblem::kHeld);
  first.reset();  // the run ends
  // The second file system closed its handle when it was refused, so the first one's was the last
  // and the lock file went with it. This call makes a new one.
  EXPECT_TRUE(second.LockGame(match, "Skyhaul.lock").ok());
  // A missing folder is reported as kUnavailable, not kHeld: no other run is in the way, there is
  // just no place for a lock.
  NativeFileSystem elsewhere{Guard()};
  EXPECT_EQ(elsewhere.LockGame(dir.path() + "\\nowhere\\", "Skyhaul.lock").problem,
            FileProblem::kUnavailable);
  // Asking again while holding the lock succeeds at once, because LockGame returns early when it
  // already has one.
  EXPECT_TRUE(second.LockGame(match, "Skyhaul.lock").ok());
}

TEST(Win32FileSystem, TheLockFileGoesWithTheRun) {
  ScratchDir dir;
  {
    NativeFileSystem files{Guard()};
    ASSERT_TRUE(files.LockGame(dir.path() + "\\", "Skyhaul.lock").ok());
  }
  // Counted after the inner block has destroyed the file system, since the lock file is deleted
  // when its last handle closes.
  EXPECT_EQ(EntriesBeside(dir), 0);
}

TEST(Win32FileSystem, StaleReplacementsGoUnderTheLockAndLiveOnesStay) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  // Number 3 leaves 1 and 2 free for the two live replacements below; the search for a name stops
  // before it gets here.
  ASSERT_TRUE(WriteFileText(dir / ".ship.hst.skyhaul-3", "killed"));
  // Removal tries the numbered names one by one and never lists the folder, so a file with this
  // ending is not met.
  ASSERT_TRUE(WriteFileText(dir / ".ship.hst.skyhaul-Ab12Cd", "not ours"));
  NativeFileSystem saving{Guard()};  // two runs at work on the same file
  NativeFileSystem also_saving{Guard()};
  FileHandle busy_original =
      saving.OpenExisting(dir.path() + "\\", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(busy_original, kNoFile);
  FileHandle busy = saving.CreateReplacement(busy_original);
  ASSERT_NE(busy, kNoFile);
  // Frees the original for the next file system. The replacement has a handle of its own, which
  // stays open and keeps its name from being deleted.
  EXPECT_TRUE(saving.Close(busy_original).ok());
  FileHandle other_original =
      also_saving.OpenExisting(dir.path() + "\\", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(other_original, kNoFile);
  // Number 1 exists and is held open without sharing, so it can be neither created nor removed,
  // and this one gets number 2.
  FileHandle other = also_saving.CreateReplacement(other_original);
  ASSERT_NE(other, kNoFile);
  EXPECT_TRUE(also_saving.Close(other_original).ok());
  EXPECT_TRUE(FileExists(dir / ".ship.hst.skyhaul-1"));
  EXPECT_TRUE(FileExists(dir / ".ship.hst.skyhaul-2"));
  // The five are ship.hst, the two files prepared above and the two live replacements.
  ASSERT_EQ(EntriesBeside(dir), 5);

  NativeFileSystem files{Guard()};
  FileHandle original =
      files.OpenExisting(dir.path() + "\\", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  files.RemoveStaleReplacements(original);
  EXPECT_EQ(EntriesBeside(dir), 5);  // without the lock nothing goes
  ASSERT_TRUE(files.LockGame(dir.path() + "\\", "Skyhaul.lock").ok());
  files.RemoveStaleReplacements(original);
  EXPECT_FALSE(FileExists(dir / ".ship.hst.skyhaul-3"));
  EXPECT_TRUE(FileExists(dir / ".ship.hst.skyhaul-Ab12Cd"));
  // Taking the lock made it 6, and removing number 3 brings it back to 5.
  EXPECT_EQ(EntriesBeside(dir), 5);  // with the lock file and the live replacements
  saving.DiscardReplacement(busy);
  also_saving.DiscardReplacement(other);
  // What remains is ship.hst, the file ending in Ab12Cd and the lock file, which is still held.
  EXPECT_EQ(EntriesBeside(dir), 3);
  EXPECT_TRUE(files.Close(original).ok());
}

// The file a killed run left under the first name is replaced by a new one.
TEST(Win32FileSystem, AKilledRunsNameIsTakenOver) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "game"));
  ASSERT_TRUE(WriteFileText(dir / ".ship.hst.skyhaul-1", "killed"));
  NativeFileSystem files{Guard()};
  FileHandle original =
      files.OpenExisting(dir.path() + "\\", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  FileHandle replacement = files.CreateReplacement(original);
  ASSERT_NE(replacement, kNoFile);
  // The first try at number 1 finds the name taken, the leftover is deleted and the second try
  // succeeds. Had number 2 been used instead, there would be 3 entries.
  EXPECT_EQ(EntriesBeside(dir), 2);
  files.DiscardReplacement(replacement);
  EXPECT_EQ(EntriesBeside(dir), 1);
  EXPECT_TRUE(files.Close(original).ok());
}

TEST(Win32FileSystem, AFileWithTwoNamesIsWrittenInPlace) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "old"));
  // Some file systems have no hard links; there the test is skipped and does not fail.
  if (!::CreateHardLinkA((dir / "other.hst").c_str(), (dir / "ship.hst").c_str(), nullptr)) {
    GTEST_SKIP() << "no hard links here";
  }
  NativeFileSystem files{Guard()};
  FileHandle original =
      files.OpenExisting(dir.path() + "\\", "ship.hst", OpenMode::kReadWrite).value;
  ASSERT_NE(original, kNoFile);
  // The file has two links, so no replacement is made: moving a new file over one name would leave
  // the other name with the old contents.
  EXPECT_EQ(files.CreateReplacement(original), kNoFile);
  EXPECT_TRUE(files.Close(original).ok());
}

TEST(Win32FileSystem, TheLogReplacesAFileOfItsNameInAnyCase) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "SKYHAUL.LOG", "an earlier run"));
  NativeFileSystem files{Guard()};
  FileHandle log = files.CreateText(dir.path() + "\\", "Skyhaul.log").value;
  ASSERT_NE(log, kNoFile);
  EXPECT_TRUE(files.Write(log, Bytes("x\r\n")).ok());
  EXPECT_TRUE(files.Close(log).ok());
  // The whole text is compared, so not one of the 14 bytes of the earlier log may be left behind
  // the 3 new ones.
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "x\r\n");
}

TEST(Win32FileSystem, TheLogUnderALinkIsAFreshFileOfItsOwn) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "ship.hst", "the ships"));
  if (!::CreateHardLinkA((dir / "SKYHAUL.LOG").c_str(), (dir / "ship.hst").c_str(), nullptr)) {
    GTEST_SKIP() << "no hard links here";
  }
  NativeFileSystem files{Guard()};
  FileHandle log = files.CreateText(dir.path() + "\\", "Skyhaul.log").value;
  ASSERT_NE(log, kNoFile);
  EXPECT_TRUE(files.Write(log, Bytes("x\r\n")).ok());
  EXPECT_TRUE(files.Close(log).ok());
  // Had the log been written through the shared name, these contents would have been overwritten.
  EXPECT_EQ(ReadFileText(dir / "ship.hst"), "the ships");
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "x\r\n");
  HANDLE ship = ::CreateFileA((dir / "ship.hst").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(ship, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(::GetFileInformationByHandle(ship, &info));
  // Down from 2: the log's name was taken off the old file before the new one was made.
  EXPECT_EQ(info.nNumberOfLinks, 1U);
  ::CloseHandle(ship);
}

TEST(Win32FileSystem, ADirectoryUnderTheLogsNameStays) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Skyhaul.log"));
  NativeFileSystem files{Guard()};
  EXPECT_EQ(files.CreateText(dir.path() + "\\", "Skyhaul.log").value, kNoFile);
  // The mask picks out the directory bit, as a folder can carry other attributes too.
  EXPECT_EQ(::GetFileAttributesA((dir / "Skyhaul.log").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
