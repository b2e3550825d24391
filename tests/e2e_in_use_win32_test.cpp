// A game file that another program holds open (a scanner, a backup, a host
// tool still writing) is not absent: the run waits for it a few seconds,
// then ends with that file's code and says why, never taking the file of
// that name in another place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

// The game directory holds ship.hst and hullspec.dat, the match directory
// game1 a ship.hst of its own, which is the one to settle.
struct TwoShipFiles {
  TwoShipFiles() {
    WriteGameInto(SampleGame(), dir.path());
    EXPECT_TRUE(MakeDirectory(dir / "game1"));
    WriteGameInto(SampleGame(), dir / "game1");
    std::remove((dir / "game1/hullspec.dat").c_str());
    game_ship_file = ReadFileBytes(dir / "ship.hst");
    match_ship_file = ReadFileBytes(dir / "game1/ship.hst");
  }
  ScratchDir dir;
  std::vector<uint8_t> game_ship_file;
  std::vector<uint8_t> match_ship_file;
};

TEST(FileInUse, EndsWithItsCodeAndTakesNoOtherPlace) {
  struct Case {
    const char* what;
    const char* file;  // in the match directory, or the game directory for hullspec.dat
    DWORD access;
    DWORD share;
    int exit_code;
    const char* error_line;
  };
  const Case cases[] = {
      // Read, as the load does, but not written: the save finds it in use.
      {"ship.hst held without write sharing", "game1/ship.hst", GENERIC_READ, FILE_SHARE_READ, 10,
       "Error opening file 'ship.hst'."},
      {"ship.hst held without any sharing", "game1/ship.hst", GENERIC_READ, 0, 10,
       "Error opening file 'ship.hst'."},
      {"hullspec.dat held while written", "hullspec.dat", GENERIC_WRITE, 0, 13,
       "Error opening file 'hullspec.dat'."},
      {"the log held without sharing", "game1/Skyhaul.log", GENERIC_READ, 0, 15,
       "Error opening file 'Skyhaul.log'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoShipFiles game;
    const std::string held_path = game.dir / c.file;
    if (!FileExists(held_path)) {
      ASSERT_TRUE(WriteFileText(held_path, "the last log\r\n"));
    }
    const std::vector<uint8_t> held_bytes = ReadFileBytes(held_path);
    HeldFile held(held_path, c.access, c.share);
    ASSERT_TRUE(held.held());
    RunOptions options = In(game.dir.path(), {"game1"});
    options.time_limit_seconds = 30;
    const auto start = std::chrono::steady_clock::now();
    RunResult result = RunSkyhaulBinary(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    held.Release();
    EXPECT_EQ(result.exit_code, c.exit_code) << result.screen;
    EXPECT_NE(result.screen.find(std::string("\n") + c.error_line + "\nProgram aborted!\n"),
              std::string::npos)
        << result.screen;
    const std::string name = std::string(c.file).substr(std::string(c.file).rfind('/') + 1);
    // The file in use first, then the failure's own line with every place.
    const std::string in_use = "skyhaul: " + name + ": " + WindowsForm(held_path) +
                               ": in use by another program, still after 5 seconds; no other "
                               "place is tried\n";
    EXPECT_EQ(result.errors.substr(0, in_use.size()), in_use);
    const std::string failed = name == "Skyhaul.log" ? "cannot create " : "cannot open ";
    EXPECT_NE(result.errors.find("\nskyhaul: " + failed + name, in_use.size() - 1),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 2) << result.errors;
    // The file in use, and each other place with what it holds.
    const std::string in_use_reason = ": in use by another program, still after 5 seconds";
    const std::string not_tried =
        ": not tried, as the file of that name in an earlier place is in use by another program";
    std::string line;
    if (name == "ship.hst") {
      line = std::string("skyhaul: cannot open ship.hst") +
             (c.share == FILE_SHARE_READ ? " to save it" : "") + ": " + WindowsForm(held_path) +
             in_use_reason + "; " + WindowsForm(game.dir / "ship.hst") + not_tried;
    } else if (name == "hullspec.dat") {
      line = "skyhaul: cannot open hullspec.dat: " + WindowsForm(game.dir / "game1/hullspec.dat") +
             ": missing; " + WindowsForm(held_path) + in_use_reason;
    } else {
      line = "skyhaul: cannot create Skyhaul.log: " + WindowsForm(held_path) + in_use_reason;
    }
    EXPECT_EQ(result.errors.substr(in_use.size()), line + "\n");
    EXPECT_GE(seconds, 5.0);
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(ReadFileBytes(game.dir / "ship.hst"), game.game_ship_file);
    EXPECT_EQ(ReadFileBytes(game.dir / "game1/ship.hst"), game.match_ship_file);
    EXPECT_EQ(ReadFileBytes(held_path), held_bytes);
  }
}

// Let go within the wait, the file is settled where it lies.
TEST(FileInUse, LetGoWithinTheWaitIsSettled) {
  TwoShipFiles game;
  HeldFile held(game.dir / "game1/ship.hst", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(held.held());
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    held.Release();
  });
  RunOptions options = In(game.dir.path(), {"/no1", "game1"});
  options.time_limit_seconds = 30;
  RunResult result = RunSkyhaulBinary(options);
  release.join();
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(SameShipFile(ReadFileBytes(game.dir / "game1/ship.hst"), SampleShipFileAfterRun()));
  EXPECT_EQ(ReadFileBytes(game.dir / "ship.hst"), game.game_ship_file);
}

}  // namespace
