// The key wait after a failure on a terminal, as an interactive shell with
// job control runs the program: signals that end or stop it give the
// terminal back as it was, and a run in the background leaves the terminal
// alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "tests/e2e_support.h"
#include "tests/terminal_job_posix.h"

namespace {

constexpr tcflag_t kKeyModes = ICANON | ECHO;
const std::string kPrompt = "Press any key to continue ...\n";

// No ship.hst here: the run fails at once and waits for a key.
struct FailingRun {
  ScratchDir dir;
};

TEST(Terminal, SignalsDuringTheKeyWaitGiveTheTerminalBack) {
  struct Case {
    const char* name;
    int signal_number;
    const char* typed;  // the key that sends it, or nullptr for kill
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, "\x03"},
      {"Ctrl-\\", SIGQUIT, "\x1c"},
      {"kill -TERM", SIGTERM, nullptr},
      {"kill -HUP", SIGHUP, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingRun run;
    TerminalJob job(run.dir.path(), {}, true);
    ASSERT_TRUE(job.WaitForScreen(kPrompt, 10));
    ASSERT_TRUE(job.WaitForModes(kKeyModes, 0, 5)) << "the key wait did not set its mode";
    if (c.typed != nullptr) {
      job.Type(c.typed);
    } else {
      ASSERT_EQ(::kill(job.pid(), c.signal_number), 0);
    }
    int status = job.WaitForJob(10);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(job.LocalModes() & kKeyModes, kKeyModes);
  }
}

TEST(Terminal, StopAndContinueDuringTheKeyWait) {
  FailingRun run;
  const auto started = std::chrono::steady_clock::now();
  TerminalJob job(run.dir.path(), {}, true);
  ASSERT_TRUE(job.WaitForScreen(kPrompt, 10));
  ASSERT_TRUE(job.WaitForModes(kKeyModes, 0, 5));
  job.Type("\x1a");  // Ctrl-Z
  int status = job.WaitForJob(10);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  EXPECT_EQ(job.LocalModes() & kKeyModes, kKeyModes);  // the shell has its terminal back
  job.Continue(true);                                  // fg
  ASSERT_TRUE(job.WaitForModes(kKeyModes, 0, 5)) << "the key wait was not taken up again";
  job.Type("x");
  status = job.WaitForJob(10);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(job.LocalModes() & kKeyModes, kKeyModes);
  EXPECT_EQ(job.LeftOnTerminal(5), "");
}

TEST(Terminal, ABackgroundRunBroughtToTheForegroundTakesAKey) {
  FailingRun run;
  TerminalJob job(run.dir.path(), {}, false);
  ASSERT_TRUE(job.WaitForScreen(kPrompt, 10));
  EXPECT_FALSE(job.WaitForModes(kKeyModes, 0, 1)) << "the terminal was changed from the background";
  job.Continue(true);  // fg
  ASSERT_TRUE(job.WaitForModes(kKeyModes, 0, 5));
  job.Type("x");
  int status = job.WaitForJob(10);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(job.LocalModes() & kKeyModes, kKeyModes);
}

// `skyhaul &`: the run neither stops for the terminal nor takes what is
// typed there; its key wait runs its 30 seconds.
TEST(SlowTerminal, ABackgroundRunLeavesTheTerminalAlone) {
  FailingRun run;
  const auto started = std::chrono::steady_clock::now();
  TerminalJob job(run.dir.path(), {}, false);
  ASSERT_TRUE(job.WaitForScreen(kPrompt, 10));
  job.Type("ls\n");
  int status = job.WaitForJob(45);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSTOPPED(status) ? strsignal(WSTOPSIG(status)) : "")
                                 << " status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_GE(waited, std::chrono::seconds(30));
  EXPECT_EQ(job.LocalModes() & kKeyModes, kKeyModes);
  EXPECT_EQ(job.LeftOnTerminal(5), "ls\n");
}

}  // namespace
