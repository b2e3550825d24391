// The whole resolution on games made from arbitrary bytes.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/fuzz/fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto run = std::make_unique<FuzzRun>();
  DecodeFuzzGame({data, size}, *run);
  std::string failure = ResolveAndCheck(*run);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
