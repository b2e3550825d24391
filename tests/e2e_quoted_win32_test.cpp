// A quoted directory that ends in a backslash, as cmd users and batch files
// write it ("C:\My Games\Game One\", "%~dp0"): the backslash ends the name,
// and a second such parameter is a parameter of its own. The runner quotes
// every parameter, so each of these reaches the program as "...\".
#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

TEST(QuotedBackslash, EndsTheDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // {dir} stands for the scratch folder
  };
  const Case cases[] = {
      {"the match directory", {"{dir}\\Game One\\"}},
      {"from the game directory", {"Game One\\"}},
      {"both directories", {"/no1", "{dir}\\", "{dir}\\Game One\\"}},
      {"a report beside the game", {"--report", "{dir}\\Game One\\r.jsonl", "{dir}\\Game One\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    ASSERT_TRUE(MakeDirectory(dir / "Game One"));
    ASSERT_EQ(std::rename((dir / "ship.hst").c_str(), (dir / "Game One/ship.hst").c_str()), 0);
    RunOptions options = In(dir.path(), {"--break-free=4"});
    for (std::string argument : c.arguments) {
      if (argument.starts_with("{dir}")) argument.replace(0, 5, WindowsForm(dir.path()));
      options.arguments.push_back(argument);
    }
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(LogWithoutTime(dir / "Game One/Skyhaul.log").size(), 20U);
    EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  }
}

}  // namespace
