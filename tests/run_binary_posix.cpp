#include "tests/run_binary_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

void Pipe(int ends[2]) {
  // Not inherited by the runs started later.
  if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
}

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

bool UnprivilegedRunsPossible() {
  return RunningAsRoot() && ::access("/usr/bin/setpriv", X_OK) == 0 && ::getpwuid(65534) != nullptr;
}

StartedRun StartSkyhaulBinary(const RunOptions& options) {
  int out[2] = {-1, -1};
  int in[2] = {-1, -1};
  if (!options.output_closed) Pipe(out);
  // A file rather than a pipe, so that neither stream waits for the other.
  int errors = -1;
  if (options.keep_errors) {
    char name[] = "/tmp/skyhaul-errors-XXXXXX";
    errors = ::mkstemp(name);
    if (errors < 0) std::abort();
    ::unlink(name);
  }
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
  argv.push_back(binary);
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

  StartedRun run;
  run.pid = ::fork();
  if (run.pid == 0) {
    if (options.output_closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
    }
    if (options.error_closed) ::close(STDERR_FILENO);
    if (errors >= 0) {
      ::dup2(errors, STDERR_FILENO);
      ::close(errors);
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
    for (int fd : {out[0], out[1], in[0], in[1]}) {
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
  run.screen = out[0];
  run.input_read = in[0];
  run.input_write = in[1];
  run.errors = errors;
  return run;
}

RunResult FinishSkyhaulBinary(StartedRun& run) {
  RunResult result;
  if (run.screen >= 0) {
    result.screen = ReadAll(run.screen);
    ::close(run.screen);
    run.screen = -1;
  }
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (run.errors >= 0) {
    ::lseek(run.errors, 0, SEEK_SET);
    result.errors = ReadAll(run.errors);
    ::close(run.errors);
    run.errors = -1;
  }
  if (run.input_write >= 0) {
    ::close(run.input_write);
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

void ExecArguments(std::vector<std::string>& argv) {
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  ::execv(raw[0], raw.data());
  ::_exit(127);
}
