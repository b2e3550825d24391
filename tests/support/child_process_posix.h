// A piece of a test run in a process of its own, for what the test's own
// process must not go through: giving up root, ending by a signal.
#pragma once

#include <sys/types.h>

#include <functional>

struct ChildEnd {
  int exit_code = -1;  // -1 when it did not exit by itself
  int signal = 0;      // the signal that ended it, if one did
};

// Starts `work` in a child, which exits with what it returns (0 to 255);
// -1 where no child could be made.
pid_t StartInChild(const std::function<int()>& work);

// Waits for a child of StartInChild to end.
ChildEnd WaitForChild(pid_t child);
