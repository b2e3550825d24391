#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tests/run_binary.h"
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

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

bool UnprivilegedRunsPossible() {
  return RunningAsRoot() && ::access("/usr/bin/setpriv", X_OK) == 0 && ::getpwuid(65534) != nullptr;
}

RunResult RunSkyhaulBinary(const RunOptions& options) {
  int out[2];
  int in[2];
  if (::pipe(out) != 0 || ::pipe(in) != 0) std::abort();
  if (!options.piped.empty() && ::write(in[1], options.piped.data(), options.piped.size()) !=
                                    static_cast<ssize_t>(options.piped.size())) {
    std::abort();
  }
  std::vector<std::string> argv;
  std::string binary = SKYHAUL_BINARY;
  if (options.unprivileged && RunningAsRoot()) {
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    // The build tree may lie where that user cannot go; the run directory is open to it.
    binary = options.directory + "/.skyhaul-unprivileged";
    if (!WriteFileBytes(binary, ReadFileBytes(SKYHAUL_BINARY)) ||
        ::chmod(binary.c_str(), 0755) != 0) {
      std::abort();
    }
  }
  argv.push_back(binary);
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    switch (options.input) {
      case Input::kEndOfInput: {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        break;
      }
      case Input::kClosed: ::close(STDIN_FILENO); break;
      case Input::kPipe: ::dup2(in[0], STDIN_FILENO); break;
    }
    ::close(out[0]);
    ::close(out[1]);
    ::close(in[0]);
    ::close(in[1]);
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
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(out[1]);
  RunResult result;
  result.screen = ReadAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(in[1]);
  result.left_in_pipe = ReadAll(in[0]);
  ::close(in[0]);
  return result;
}
