// A game's files in a scratch directory and the tables they load into, for
// tests of the code that reads and writes them.
#pragma once

#include <memory>
#include <string>

#include "files/data_files.h"
#include "tests/support/fake_platform.h"
#include "tools/game_writer.h"
#include "tools/test_files.h"

struct TestGame {
  TestGame();

  void Write(const GameFixture& fixture);
  // The scratch directory as the match directory, and no game directory.
  SearchPlaces Places() const { return {match_dir, ""}; }

  ScratchDir dir;
  std::string match_dir;  // the scratch directory with its separator
  std::unique_ptr<FakePlatform> platform;
  std::unique_ptr<GameTables> game;
};
