/*
 * Gives a test an empty game over its own scratch directory, and aborts the process if the
 * fixture's files cannot be written.
 */
#include "tests/support/test_game.h"

#include <cstdlib>

TestGame::TestGame()
    : match_dir(dir.path() + "/"),
      platform(std::make_unique<FakePlatform>()),
      game(std::make_unique<GameTables>()) {}

void TestGame::Write(const GameFixture& fixture) {
  std::string error;
  if (!WriteGame(fixture, dir.path(), error)) std::abort();
}
