// Runs on one game at the same time: each waits for the one before, so every
// log is whole and ship.hst is what the runs make of it one after another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"

namespace {

const std::string kWaiting =
    "Another run of Skyhaul is at work on this game; waiting up to 60 seconds for it to end.";

// The lock another run would hold: the game's match directory itself.
class HeldLock {
 public:
  explicit HeldLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool StillRunning(const StartedRun& run) {
  int status = 0;
  return ::waitpid(run.pid, &status, WNOHANG) == 0;
}

// The lines of the screen, without the note that the run waited and without
// the time of the run.
std::vector<std::string> ScreenLog(const std::string& screen) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(screen)) {
    if (line != kWaiting && line.rfind("Today is ", 0) != 0) lines.push_back(line);
  }
  return lines;
}

TEST(GameLock, ASecondRunWaitsForTheFirst) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  ASSERT_TRUE(WriteFileText(dir / "Skyhaul.log", "the first run's log\r\n"));
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  HeldLock first(dir.path());
  StartedRun second = StartSkyhaulBinary(In(dir.path()));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(StillRunning(second));
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "the first run's log\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  // The screen, a pipe here, says why the run waits while it waits.
  std::string waiting(kWaiting.size() + 1, '\0');
  ASSERT_EQ(::fcntl(second.screen, F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(::read(second.screen, waiting.data(), waiting.size()),
            static_cast<ssize_t>(waiting.size()));
  EXPECT_EQ(waiting, kWaiting + "\n");
  ASSERT_EQ(::fcntl(second.screen, F_SETFL, 0), 0);
  first.Release();
  RunResult result = FinishSkyhaulBinary(second);
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(result.screen.rfind(kOpeningLine[0] + "\n", 0), 0U) << result.screen;
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, kOverviewDecisions));
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), ShipFileBytes(OverviewGameAfterRun())));
}

// What one run with `arguments` makes of a ship.hst: its log and the file.
struct Outcome {
  std::vector<std::string> log;
  std::vector<uint8_t> ship_file;
};

class Runs {
 public:
  Runs(std::vector<uint8_t> hulls, std::vector<std::vector<std::string>> arguments)
      : hulls_(std::move(hulls)), arguments_(std::move(arguments)) {}

  // Run `run` alone on a game whose ship.hst is `ship_file`.
  const Outcome& Alone(const std::vector<uint8_t>& ship_file, size_t run) {
    auto key = std::make_pair(Fingerprint(ship_file), run);
    auto found = outcomes_.find(key);
    if (found != outcomes_.end()) return found->second;
    ScratchDir dir;
    EXPECT_TRUE(WriteFileBytes(dir / "ship.hst", ship_file));
    EXPECT_TRUE(WriteFileBytes(dir / "hullspec.dat", hulls_));
    RunResult result = RunSkyhaulBinary(In(dir.path(), arguments_[run]));
    EXPECT_EQ(result.exit_code, 0);
    Outcome outcome{LogWithoutTime(dir / "Skyhaul.log"), ReadFileBytes(dir / "ship.hst")};
    return outcomes_.emplace(key, std::move(outcome)).first->second;
  }

  // An order of the runs, one after another from `ship_file`, in which each
  // logs what it logged and the last leaves `final_file`; empty if none.
  std::vector<size_t> FindOrder(const std::vector<uint8_t>& ship_file, uint32_t left,
                                const std::vector<std::vector<std::string>>& logs,
                                const std::vector<uint8_t>& final_file) {
    if (left == 0)
      return ship_file == final_file ? std::vector<size_t>{SIZE_MAX} : std::vector<size_t>{};
    if (!dead_ends_.insert({Fingerprint(ship_file), left}).second) return {};
    for (size_t run = 0; run < arguments_.size(); ++run) {
      if ((left & (1U << run)) == 0) continue;
      const Outcome outcome = Alone(ship_file, run);
      if (outcome.log != logs[run]) continue;
      std::vector<size_t> rest =
          FindOrder(outcome.ship_file, left & ~(1U << run), logs, final_file);
      if (rest.empty()) continue;
      rest.insert(rest.begin(), run);
      return rest;
    }
    return {};
  }

 private:
  std::vector<uint8_t> hulls_;
  std::vector<std::vector<std::string>> arguments_;
  std::map<std::pair<uint64_t, size_t>, Outcome> outcomes_;
  std::set<std::pair<uint64_t, uint32_t>> dead_ends_;
};

TEST(GameLock, OverlappingRunsComeOneAfterAnother) {
  const std::vector<std::vector<std::string>> arguments = {{},
                                                           {"/bf1"},
                                                           {"/bf2"},
                                                           {"/bf3"},
                                                           {"/bf4"},
                                                           {"/bf5"},
                                                           {"/bf6"},
                                                           {"/no1"},
                                                           {"/tcs"},
                                                           {"/no1", "/bf2"},
                                                           {"/tcs", "/bf5"},
                                                           {"/no1", "/tcs"},
                                                           {"/bf6", "/tcs"},
                                                           {"/no1", "/bf1"}};
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> start = ReadFileBytes(dir / "ship.hst");
  std::vector<StartedRun> started;
  {
    // All of them start while the game is busy, and race for it at once.
    HeldLock busy(dir.path());
    for (const auto& a : arguments) started.push_back(StartSkyhaulBinary(In(dir.path(), a)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::vector<std::vector<std::string>> logs;
  for (StartedRun& run : started) {
    RunResult result = FinishSkyhaulBinary(run);
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    logs.push_back(ScreenLog(result.screen));
  }
  const std::vector<uint8_t> final_file = ReadFileBytes(dir / "ship.hst");
  const std::vector<std::string> final_log = LogWithoutTime(dir / "Skyhaul.log");

  Runs runs(ReadFileBytes(dir / "hullspec.dat"), arguments);
  std::vector<size_t> order = runs.FindOrder(start, (1U << arguments.size()) - 1, logs, final_file);
  ASSERT_EQ(order.size(), arguments.size() + 1) << "no order of the runs gives what they did";
  EXPECT_EQ(final_log, logs[order[order.size() - 2]]);  // the last run's, whole
  // The runs did not all see the same game: the order matters to the test.
  EXPECT_NE(logs[order.front()], logs[order[order.size() - 2]]);
}

TEST(SlowGameLock, GivesUpAfterSixtySeconds) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  ASSERT_TRUE(WriteFileText(dir / "Skyhaul.log", "the first run's log\r\n"));
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  HeldLock first(dir.path());
  const auto started = std::chrono::steady_clock::now();
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_EQ(result.screen, kWaiting +
                               "\nThe other run did not end within 60 seconds.\n"
                               "\nError opening file 'Skyhaul.log'.\nProgram aborted!\n"
                               "Press any key to continue ...\n");
  EXPECT_EQ(result.errors, "skyhaul: cannot lock the game: " + dir.path() +
                               "/: another run of Skyhaul held it for 60 seconds\n");
  EXPECT_GE(seconds, 60.0);
  EXPECT_LT(seconds, 75.0);
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "the first run's log\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
}

}  // namespace
