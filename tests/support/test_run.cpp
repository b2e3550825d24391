/*
 * Builds a run state on fake platform services with the fake keyboard closed, and aborts the
 * process if the game's files cannot be written.
 */
#include "tests/support/test_run.h"

#include <cstdlib>

TestRun::TestRun()
    : platform(std::make_unique<FakePlatform>()), state(std::make_unique<RunState>()) {
  platform->keyboard.closed = true;
  state->platform = platform->Services();
}

void TestRun::Write(const GameFixture& game) {
  std::string error;
  if (!WriteGame(game, dir.path(), error)) std::abort();
}
