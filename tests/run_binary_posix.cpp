#include "tests/run_binary_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tools/game_writer.h"
#include "tools/test_files.h"

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Reads both pipes to their ends, as the program fills them.
void ReadBoth(int first, std::string& first_text, int second, std::string& second_text) {
  // poll passes over a negative descriptor, so a stream that was not kept (-1) counts as finished
  // from the start.
  pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  std::string* texts[2] = {&first_text, &second_text};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // Once the program's side of a pseudo-terminal is closed, a read fails with EIO instead of
      // returning 0, so an error other than EINTR counts as the end too.
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll passes over it from now on
      }
    }
  }
}

void Pipe(int ends[2]) {
  // Not inherited by the runs started later.
  if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
}

// The test's side of a new pseudo-terminal, and the name of the program's.
int OpenTerminal(std::string& name) {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || ::fcntl(terminal, F_SETFD, FD_CLOEXEC) != 0 || ::grantpt(terminal) != 0 ||
      ::unlockpt(terminal) != 0) {
    std::abort();
  }
  name = ::ptsname(terminal);
  return terminal;
}

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

bool UnderEmulator() { return !EmulatorCommand().empty(); }

std::vector<std::string> EmulatorCommand() {
#ifdef SKYHAUL_EMULATOR
  // Its words, separated by spaces.
  std::vector<std::string> words;
  std::string word;
  for (const char c : std::string(SKYHAUL_EMULATOR) + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
#else
  return {};
#endif
}

bool UnprivilegedRunsPossible() {
  return RunningAsRoot() && ::access("/usr/bin/setpriv", X_OK) == 0 && ::getpwuid(65534) != nullptr;
}

StartedRun StartSkyhaulBinary(const RunOptions& options, Screen screen) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int in[2] = {-1, -1};
  std::string terminal_name;
  if (screen == Screen::kTerminal) {
    out[0] = OpenTerminal(terminal_name);
  } else if (!options.output_closed) {
    Pipe(out);
  }
  if (!options.error_closed) Pipe(err);
  if (options.input == Input::kPipe) {
    Pipe(in);
    if (!options.piped.empty() && ::write(in[1], options.piped.data(), options.piped.size()) !=
                                      static_cast<ssize_t>(options.piped.size())) {
      std::abort();
    }
  }
  std::vector<std::string> argv;
  std::string binary = SKYHAUL_BINARY;
  if ((options.unprivileged || options.may_give_away) && RunningAsRoot()) {
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    if (options.may_give_away) {
      argv.insert(argv.end(), {"--inh-caps=+chown", "--ambient-caps=+chown"});
    }
    argv.emplace_back("--");
    // The build tree may lie where that user cannot go; the run directory is open to it.
    binary = options.directory + "/.skyhaul-unprivileged";
    if (!WriteFileBytes(binary, ReadFileBytes(SKYHAUL_BINARY)) ||
        ::chmod(binary.c_str(), 0755) != 0) {
      std::abort();
    }
  }
  argv.insert(argv.end(), options.run_under.begin(), options.run_under.end());
  if (options.other_program.empty()) {
    const std::vector<std::string> emulator = EmulatorCommand();
    argv.insert(argv.end(), emulator.begin(), emulator.end());
    argv.push_back(binary);
  } else {
    argv.push_back(options.other_program);
  }
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

  StartedRun run;
  run.pid = ::fork();
  if (run.pid == 0) {
    if (screen == Screen::kTerminal) {
      // Opened in a session of its own, it becomes the session's terminal.
      ::setsid();
      const int terminal = ::open(terminal_name.c_str(), O_RDWR);
      if (terminal < 0) ::_exit(125);
      ::dup2(terminal, STDOUT_FILENO);
      if (terminal != STDOUT_FILENO) ::close(terminal);
    } else if (options.output_closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
    }
    if (options.error_closed) {
      ::close(STDERR_FILENO);
    } else {
      ::dup2(err[1], STDERR_FILENO);
    }
    switch (options.input) {
      case Input::kEndOfInput: {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) ::close(null);
        break;
      }
      case Input::kClosed: ::close(STDIN_FILENO); break;
      case Input::kPipe: ::dup2(in[0], STDIN_FILENO); break;
    }
    for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) {
      if (fd > STDERR_FILENO) ::close(fd);
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    // An ignored signal stays ignored in the program: past the limit a write
    // fails instead of ending it.
    if (options.file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    // A run that hangs is ended by the alarm, which outlives exec.
    if (options.time_limit_seconds > 0) ::alarm(static_cast<unsigned>(options.time_limit_seconds));
    if (options.before_start) options.before_start();
    ExecArguments(argv);
  }
  if (out[1] >= 0) ::close(out[1]);
  if (err[1] >= 0) ::close(err[1]);
  run.screen = out[0];
  run.errors = err[0];
  run.input_read = in[0];
  run.input_write = in[1];
  return run;
}

RunResult FinishSkyhaulBinary(StartedRun& run) {
  RunResult result;
  // Reading comes before waiting: a program blocked on a full pipe would never exit.
  ReadBoth(run.screen, result.screen, run.errors, result.errors);
  for (int* fd : {&run.screen, &run.errors}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (run.input_write >= 0) {
    ::close(run.input_write);
    // The write end had to be closed first, or this would wait for more input once the pipe is
    // empty.
    result.left_in_pipe = ReadAll(run.input_read);
    ::close(run.input_read);
    run.input_write = run.input_read = -1;
  }
  return result;
}

RunResult RunSkyhaulBinary(const RunOptions& options) {
  StartedRun run = StartSkyhaulBinary(options);
  return FinishSkyhaulBinary(run);
}

void NoLeakCheckWhileTraced() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // A later setting overrides an earlier one, so the others are kept: "a=1" becomes
  // "a=1:detect_leaks=0".
  const std::string settings = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  ::setenv("ASAN_OPTIONS", settings.c_str(), 1);
}

void ExecArguments(std::vector<std::string>& argv) {
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  // The pointers refer to the strings in `argv`, which must stay unchanged until execv; the null
  // pointer ends the list.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  ::execv(raw[0], raw.data());
  ::_exit(127);
}
