#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
