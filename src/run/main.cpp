#include <string>
#include <vector>

#include "native_platform.h"
#include "run/driver.h"

// The one place the process ends.
int main(int argc, char** argv) {
  PrepareProcess(argc, argv);
  static NativePlatform platform;
  static RunState state(platform.Services());
  EndProcess(RunSkyhaul(state, ProgramParameters(argc, argv)));
}
