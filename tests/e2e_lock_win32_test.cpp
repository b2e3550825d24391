// The game's lock on Windows: only another run that holds Skyhaul.lock makes
// a run wait; whatever else a copied or restored folder holds under that
// name never keeps a turn from being settled.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

namespace fs = std::filesystem;

// Kept without its line end, so a test can search for it anywhere on the screen or add the line
// end where the exact text counts.
const std::string kWaiting =
    "Another run of Skyhaul is at work on this game; waiting up to 60 seconds for it to end.";

// The steady clock is not moved when the system's time is set, so the bounds on waiting hold.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(StaleGameLock, NeverBlocksARun) {
  // An empty warning means the run must take the entry as its own lock; any other text is the end
  // of the one warning expected, with the entry left in place.
  struct Case {
    const char* what;
    const char* name;
    DWORD attributes;  // 0: a folder of that name
    const char* warning;
  };
  const Case cases[] = {
      {"a read-only lock", "Skyhaul.lock", FILE_ATTRIBUTE_READONLY, ""},
      {"a hidden system file", "Skyhaul.lock", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, ""},
      {"a read-only lock in lower case", "skyhaul.lock", FILE_ATTRIBUTE_READONLY, ""},
      {"a folder", "Skyhaul.lock", 0, "; the run goes on without the game's lock\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::string lock = dir / c.name;
    if (c.attributes == 0) {
      ASSERT_TRUE(MakeDirectory(lock));
    } else {
      // The attributes come after the text, since a file already read-only could not be opened to
      // write it.
      ASSERT_TRUE(WriteFileText(lock, "left by a copy\r\n"));
      ASSERT_TRUE(SetAttributes(lock, c.attributes));
      // Tries whether read-only is enforced here: if the file opens for writing all the same, the
      // case would show nothing. Only entries with the read-only bit are tried.
      if ((c.attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
          HeldFile(lock, GENERIC_WRITE, FILE_SHARE_READ).held()) {
        GTEST_SKIP() << "a read-only file opens for writing here (Wine as root with its "
                        "override of file permissions): run the tests through "
                        "tests/wine_host_win32.sh";
      }
    }
    RunOptions options = In(dir.path(), {"/no1"});
    // Below the 60 seconds a run waits for another, so a run that took the leftover for a held
    // lock would be ended early.
    options.time_limit_seconds = 30;
    const auto start = std::chrono::steady_clock::now();
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
    EXPECT_LT(SecondsSince(start), 10.0);
    EXPECT_EQ(result.screen.find(kWaiting), std::string::npos) << result.screen;
    EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"),
              Join(kOpeningLine, SampleGameDecisions(/*one_engine_tow=*/false)));
    if (*c.warning == '\0') {
      EXPECT_EQ(result.errors, "");
      // Taken as the run's own lock, it went with the run.
      EXPECT_FALSE(FileExists(lock));
    } else {
      // Only the start and the end are compared; the path and the reason between them are left
      // open.
      EXPECT_EQ(result.errors.rfind("skyhaul: warning: ", 0), 0U) << result.errors;
      EXPECT_TRUE(result.errors.ends_with(c.warning)) << result.errors;
      EXPECT_TRUE(fs::is_directory(lock));
    }
  }
}

// The lock as a run holds it, held by the test.
class HeldLock {
 public:
  // Sharing everything lets a run open the file too, so that it meets the lock on the first byte
  // and not a sharing violation. The lock is asked for without waiting: if the byte is taken,
  // locked() is false and the constructor still returns.
  explicit HeldLock(const std::string& path)
      : handle_(::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr)) {
    OVERLAPPED at{};
    locked_ =
        handle_ != INVALID_HANDLE_VALUE &&
        ::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool locked() const { return locked_; }
  // Closing the handle gives up the byte, and the file is deleted once its last handle is closed.
  // Clearing handle_ lets the destructor follow an earlier Release without closing twice.
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
  bool locked_ = false;
};

TEST(HeldGameLock, IsWaitedFor) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  HeldLock lock(dir / "Skyhaul.lock");
  ASSERT_TRUE(lock.locked());
  // The thread uses lock by reference, so it must be joined before lock goes out of scope; the
  // join also keeps Release and the destructor from running at once.
  std::thread release([&lock] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    lock.Release();
  });
  RunOptions options = In(dir.path(), {"/no1"});
  options.time_limit_seconds = 30;
  const auto start = std::chrono::steady_clock::now();
  RunResult result = RunSkyhaulBinary(options);
  release.join();
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  // The two seconds begin in the thread, perhaps shortly before start is read, so the run may
  // measure a little less; 1.5 leaves half a second for that.
  EXPECT_GE(SecondsSince(start), 1.5);
  EXPECT_EQ(result.screen.rfind(kWaiting + "\n", 0), 0U) << result.screen;
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
}

// No run holds the lock's file without sharing it: another program that does
// is waited for as a game file in use is, and named as what it is.
TEST(HeldGameLock, ByAnotherProgramIsNamedAsSuch) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  const std::string lock = dir / "Skyhaul.lock";
  ASSERT_TRUE(WriteFileText(lock, ""));
  // Sharing for reading only refuses others write access, and no byte is locked: the run meets a
  // sharing violation, unlike with HeldLock.
  HeldFile held(lock, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(held.held());
  RunOptions options = In(dir.path(), {"/no1"});
  options.time_limit_seconds = 60;
  const auto start = std::chrono::steady_clock::now();
  RunResult result = RunSkyhaulBinary(options);
  const double seconds = SecondsSince(start);
  held.Release();
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_GE(seconds, 5.0);
  // Well under 60, so the short wait for a file in use cannot be mistaken for the long wait for
  // another run.
  EXPECT_LT(seconds, 30.0);
  EXPECT_EQ(result.screen.find(kWaiting), std::string::npos) << result.screen;
  EXPECT_EQ(result.errors, "skyhaul: cannot lock the game: " + WindowsForm(lock) +
                               ": in use by another program, which is no run of Skyhaul, still "
                               "after 5 seconds (" +
                               SystemWords(ERROR_SHARING_VIOLATION) + ")\n");
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
}

// After 60 seconds the run gives up, and says that it was the lock.
TEST(SlowHeldGameLock, GivesUpNamingTheLock) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  HeldLock lock(dir / "Skyhaul.lock");
  ASSERT_TRUE(lock.locked());
  RunOptions options = In(dir.path(), {"/no1"});
  // Leaves 30 seconds beyond the full wait, so the run ends by its own decision and its exit code
  // can be checked.
  options.time_limit_seconds = 90;
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_EQ(result.screen, kWaiting +
                               "\nThe other run did not end within 60 seconds.\n"
                               "\nError opening file 'Skyhaul.log'.\nProgram aborted!\n"
                               "Press any key to continue ...\n");
  std::string lock_path = dir / "Skyhaul.lock";
  // The message shows the path with backslashes: "a/b/Skyhaul.lock" is expected as
  // "a\b\Skyhaul.lock".
  for (char& c : lock_path) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(result.errors, "skyhaul: cannot lock the game: " + lock_path +
                               ": another run of Skyhaul held it for 60 seconds\n");
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  // The screen speaks of the log, yet none was made: the run ended at the lock, which only the
  // error output names.
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
}

}  // namespace
