// How the screen and the log reach their files: the log in large writes and
// all of it on disk before the key wait of an abort, the screen in large
// writes to a pipe and line by line to a terminal, the same text either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e_support.h"
#include "tests/run_binary_posix.h"
#include "tools/fixture_games.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there on `fd` until `wanted` has come or `seconds` passed.
bool ReadUntil(int fd, std::string& text, const std::string& wanted, int seconds) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  while (text.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// The screen's lines, each ended by a line feed.
std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int ExitCodeOf(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The run stops at the key wait of an abort: by then the screen shows the
// whole block and the log on disk holds it; a key ends the wait.
TEST(Output, ScreenAndLogAreOutBeforeTheKeyWait) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  ASSERT_EQ(::unlink((dir / "hullspec.dat").c_str()), 0);
  int out[2];
  int in[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(in), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(SKYHAUL_BINARY, SKYHAUL_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::string screen;
  const bool waiting = ReadUntil(out[0], screen, "Press any key to continue ...\n", 10);
  const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
  EXPECT_EQ(::write(in[1], "k", 1), 1);  // ends the wait either way
  screen += ReadToEnd(out[0]);
  EXPECT_EQ(ExitCodeOf(child), 13);
  ::close(in[1]);
  ::close(out[0]);
  ASSERT_TRUE(waiting) << "the screen was not out before the wait: " << screen;
  const std::string block =
      "\nError opening file 'hullspec.dat'.\nProgram aborted!\nPress any key to continue ...\n";
  ASSERT_GE(screen.size(), block.size());
  EXPECT_EQ(screen.substr(screen.size() - block.size()), block);
  ASSERT_EQ(log.size(), 5U);
  EXPECT_EQ(log[2], "");
  EXPECT_EQ(log[3], "Error opening file 'hullspec.dat'.");
  EXPECT_EQ(log[4], "Program aborted!");
}

struct Traced {
  int exit_code = -1;
  std::string screen;
  int screen_writes = 0;
  int log_writes = 0;
};

// Reads `fds` until each has ended, or nothing came for 10 seconds.
void ReadAll(std::vector<int> fds, std::vector<std::string*> texts) {
  std::vector<bool> open(fds.size(), true);
  for (;;) {
    std::vector<pollfd> polled;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (open[i]) polled.push_back({fds[i], POLLIN, 0});
    }
    if (polled.empty() || ::poll(polled.data(), polled.size(), 10000) <= 0) return;
    for (const pollfd& p : polled) {
      if (p.revents == 0) continue;
      const size_t i = static_cast<size_t>(std::find(fds.begin(), fds.end(), p.fd) - fds.begin());
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        open[i] = false;
      } else {
        texts[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }
}

// Runs the program under strace, with standard output a pipe or a terminal
// and files no larger than `file_size_limit` (0 for no limit), and counts its
// writes to standard output and to the log. strace reports to a pipe, which
// no file-size limit bounds.
Traced RunTraced(const std::string& dir, const std::vector<std::string>& arguments, bool terminal,
                 rlim_t file_size_limit = 0) {
  Traced traced;
  int screen_fd = -1;
  int out[2] = {-1, -1};
  int report[2] = {-1, -1};
  std::string slave_name;
  if (::pipe(report) != 0) return traced;
  if (terminal) {
    screen_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (screen_fd < 0 || ::grantpt(screen_fd) != 0 || ::unlockpt(screen_fd) != 0) return traced;
    slave_name = ::ptsname(screen_fd);
  } else if (::pipe(out) != 0) {
    return traced;
  } else {
    screen_fd = out[0];
  }
  std::vector<std::string> argv = {"/usr/bin/strace", "-f",          "-y", "-qq", "-e",
                                   "trace=write",     SKYHAUL_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t child = ::fork();
  if (child == 0) {
    if (terminal) {
      ::setsid();
      const int slave = ::open(slave_name.c_str(), O_RDWR);
      if (slave < 0) ::_exit(125);
      ::dup2(slave, STDOUT_FILENO);
      ::close(slave);
      ::close(screen_fd);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
    }
    ::dup2(report[1], STDERR_FILENO);
    ::close(report[0]);
    ::close(report[1]);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    NoLeakCheckWhileTraced();
    if (file_size_limit > 0) {
      // Past the limit a write fails instead of ending the program.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{file_size_limit, file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    ExecArguments(argv);
  }
  ::close(report[1]);
  if (!terminal) ::close(out[1]);
  // A terminal reports an error once the program is gone.
  std::string trace;
  ReadAll({screen_fd, report[0]}, {&traced.screen, &trace});
  ::close(screen_fd);
  ::close(report[0]);
  // The terminal turns each line end into CR LF.
  if (terminal) traced.screen = std::regex_replace(traced.screen, std::regex("\r\n"), "\n");
  traced.exit_code = ExitCodeOf(child);
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("write(1<") != std::string::npos) ++traced.screen_writes;
    if (line.find("Skyhaul.log>") != std::string::npos) ++traced.log_writes;
  }
  return traced;
}

bool CanTrace() {
  if (::access("/usr/bin/strace", X_OK) != 0) return false;
  return std::system("/usr/bin/strace -qq -o /dev/null /bin/true > /dev/null 2>&1") == 0;
}

TEST(Output, PipeInLargeWritesTerminalLineByLineTheSameText) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");

  const Traced piped = RunTraced(dir.path(), {"/no1"}, false);
  ASSERT_EQ(piped.exit_code, 0) << piped.screen;
  const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
  ASSERT_EQ(log.size(), 21U);  // two opening lines and 19 decisions
  EXPECT_EQ(piped.screen_writes, 1);
  EXPECT_EQ(piped.log_writes, 1);

  ASSERT_TRUE(WriteFileBytes(dir / "ship.hst", ship_file));
  const Traced shown = RunTraced(dir.path(), {"/no1"}, true);
  ASSERT_EQ(shown.exit_code, 0) << shown.screen;
  EXPECT_EQ(shown.screen_writes, 21);
  EXPECT_EQ(shown.log_writes, 1);
  // The same lines, and those of the log; the second holds the time of its
  // run, which may differ by a second.
  std::vector<std::string> on_terminal = ScreenLines(shown.screen);
  std::vector<std::string> on_pipe = ScreenLines(piped.screen);
  ASSERT_EQ(on_terminal.size(), log.size());
  ASSERT_EQ(on_pipe.size(), log.size());
  for (std::vector<std::string>* lines : {&on_terminal, &on_pipe}) {
    EXPECT_EQ((*lines)[1].rfind("Today is ", 0), 0U);
    lines->erase(lines->begin() + 1);
  }
  EXPECT_EQ(on_terminal, on_pipe);
  EXPECT_EQ(on_pipe, LogWithoutTime(dir / "Skyhaul.log"));
}

// The screen of a failed run through a pipe: the lines, shown before the
// save was tried, then the block on a line of its own, shown before the wait.
TEST(Output, APipedAbortShowsItsBlockInOrder) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  const std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
  // The disk is full after 100 bytes of the log.
  const Traced piped = RunTraced(dir.path(), {}, false, 100);
  EXPECT_EQ(piped.exit_code, 16);
  const std::vector<std::string> lines = ScreenLines(piped.screen);
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(piped.screen,
            "Skyhaul is a host tool for VGA Planets with thanks to the game's author.\n" +
                lines[1] +
                "\nShip 11 trying to tow non-present ship 40.\n"
                "Found a tow pair: 10 towing 12.\n"
                "\nError writing to file 'Skyhaul.log'.\nProgram aborted!\n"
                "Press any key to continue ...\n");
  EXPECT_EQ(piped.screen_writes, 2);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
}

}  // namespace
