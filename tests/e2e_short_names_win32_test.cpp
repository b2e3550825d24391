// A run given the short (8.3) names of its folders records their long names
// in the report, as Explorer and every later run name them, and an undo given
// the other form still finds its game.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

std::string ShortPathOf(const std::string& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = ::GetShortPathNameW(Wide(path).c_str(), buffer, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return Utf8(std::wstring(buffer, length));
}

TEST(ShortNames, TheReportRecordsTheLongPaths) {
  ScratchDir dir;
  const std::string game = dir / "My Games Folder";
  const std::string match = game + "/Game Number One";
  ASSERT_TRUE(MakeDirectory(game));
  ASSERT_TRUE(MakeDirectory(match));
  WriteGameInto(SampleGame(), game);
  ASSERT_EQ(std::rename((game + "/ship.hst").c_str(), (match + "/ship.hst").c_str()), 0);
  const std::string short_match = ShortPathOf(WindowsForm(match));
  if (short_match.empty() || short_match == WindowsForm(match)) {
    GTEST_SKIP() << "no short names on this file system";
  }
  ASSERT_EQ(short_match.find(' '), std::string::npos) << short_match;
  RunResult run = RunSkyhaulBinary(
      In(dir.path(), {"/no1", "--report", short_match + "\\r.jsonl", short_match}));
  ASSERT_EQ(run.exit_code, 0) << run.screen << run.errors;
  const std::string report = ReadFileText(match + "/r.jsonl");
  auto quoted = [](std::string path) {
    std::string json = "\"";
    for (char c : WindowsForm(std::move(path)))
      json += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return json + "\"";
  };
  EXPECT_NE(report.find("\"ship_file\":" + quoted(match + "/ship.hst")), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"hull_file\":" + quoted(game + "/hullspec.dat")), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"log_file\":" + quoted(match + "/Skyhaul.log")), std::string::npos)
      << report;
  // Taken back by the long names.
  RunResult undo = RunSkyhaulBinary(
      In(dir.path(), {"--undo", WindowsForm(match) + "\\r.jsonl", WindowsForm(match)}));
  EXPECT_EQ(undo.exit_code, 0) << undo.screen << undo.errors;
}

}  // namespace
