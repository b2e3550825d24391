// How a step of a run ended, as it travels up to the one place that ends a
// failed run (Abort): 0, or an exit code with why, in the host's words.
#pragma once

#include <string>

struct RunStatus {
  int code = 0;
  // For standard error, after "skyhaul: ": what failed, where and why;
  // empty where the failure has said all on the screen.
  std::string reason;

  bool Failed() const { return code != 0; }
};
