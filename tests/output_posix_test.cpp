// How the screen and the log reach their files: the log in large writes and
// all of it on disk before the key wait of an abort, the screen in large
// writes to a pipe and line by line to a terminal, the same text either way.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/e2e_support.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"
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

// The run stops at the key wait of an abort: by then the screen shows the
// whole block and the log on disk holds it; a key ends the wait.
TEST(Output, ScreenAndLogAreOutBeforeTheKeyWait) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  ASSERT_EQ(::unlink((dir / "hullspec.dat").c_str()), 0);
  RunOptions options = In(dir.path());
  options.input = Input::kPipe;
  StartedRun run = StartSkyhaulBinary(options);
  std::string screen;
  const bool waiting = ReadUntil(run.screen, screen, "Press any key to continue ...\n", 10);
  const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
  EXPECT_EQ(::write(run.input_write, "k", 1), 1);  // ends the wait either way
  const RunResult result = FinishSkyhaulBinary(run);
  screen += result.screen;
  EXPECT_EQ(result.exit_code, 13);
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

// Runs the program under strace, with standard output a pipe or a terminal
// and files no larger than `file_size_limit` (0 for no limit), and counts its
// writes to standard output and to the log. strace reports to a pipe, which
// no file-size limit bounds.
Traced RunTraced(const std::string& dir, const std::vector<std::string>& arguments, bool terminal,
                 long file_size_limit = 0) {
  RunOptions options = In(dir, arguments);
  options.run_under = {"/usr/bin/strace", "-f", "-y", "-qq", "-e", "trace=write"};
  options.before_start = NoLeakCheckWhileTraced;
  options.file_size_limit = file_size_limit;
  StartedRun run = StartSkyhaulBinary(options, terminal ? Screen::kTerminal : Screen::kPipe);
  const RunResult result = FinishSkyhaulBinary(run);
  Traced traced;
  traced.screen = result.screen;
  // The terminal turns each line end into CR LF.
  if (terminal) traced.screen = std::regex_replace(traced.screen, std::regex("\r\n"), "\n");
  traced.exit_code = result.exit_code;
  for (const std::string& line : SplitLines(result.errors)) {
    if (line.find("write(1<") != std::string::npos) ++traced.screen_writes;
    if (line.find("Skyhaul.log>") != std::string::npos) ++traced.log_writes;
  }
  return traced;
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
