#include <string>
#include <vector>

#include "native_platform.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  PrepareProcess();
  static NativePlatform platform;
  static RunState state;
  state.platform = platform.Services();
  std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunSkyhaul(state, parameters);
}
