// A whole run on fakes, with the game's files in a scratch directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "tests/support/fake_platform.h"
#include "tools/fixture_games.h"
#include "tools/game_writer.h"
#include "tools/test_files.h"

struct TestRun {
  TestRun();

  // The scratch directory in the form the command line gives it.
  std::vector<std::string> Parameters() const { return {dir.path()}; }
  void Write(const GameFixture& game);
  std::string LogText() const { return ReadFileText(dir / "Skyhaul.log"); }
  std::vector<std::string> LogLines() const { return SplitLogLines(LogText()); }

  ScratchDir dir;
  std::unique_ptr<FakePlatform> platform;
  std::unique_ptr<RunState> state;
};
