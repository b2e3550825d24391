#include <string>
#include <vector>

#include "native_platform.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  PrepareProcess();
  static NativePlatform platform;
  static RunState state;
  state.platform = platform.Services();
  return RunSkyhaul(state, ProgramParameters(argc, argv));
}
