/*
 * Joins a run's state to fake services whose keyboard reports its end once empty, and aborts if
 * the game cannot be written.
 */
#include "tests/support/test_run.h"

#include <cstdlib>

TestRun::TestRun() : platform(std::make_unique<FakePlatform>()) {
  platform->keyboard.closed = true;
  state = std::make_unique<RunState>(platform->Services());
}

void TestRun::Write(const GameFixture& game) {
  std::string error;
  if (!WriteGame(game, dir.path(), error)) std::abort();
}
