#include "tests/support/child_process_posix.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

pid_t StartInChild(const std::function<int()>& work) {
  const pid_t child = ::fork();
  // The child never returns into the test: its cleanup and its report
  // belong to the parent.
  if (child == 0) ::_exit(work());
  return child;
}

ChildEnd WaitForChild(pid_t child) {
  ChildEnd end;
  int status = 0;
  pid_t waited = -1;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) return end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}
