// Directories and reports named in any script: the command line is read as
// UTF-16 and every name reaches the system whole, so that a letter outside
// the ANSI code page never turns into the '?' that asks for the usage screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

namespace fs = std::filesystem;

// "Игра", "游戏", "отчёт.jsonl" in UTF-8.
const std::string kCyrillic = "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0";
const std::string kChinese = "\xE6\xB8\xB8\xE6\x88\x8F";
const std::string kReport = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.jsonl";

fs::path Utf8Path(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

TEST(UnicodeNames, AreSettledAsAnyOther) {
  struct Case {
    const char* what;
    std::string game;    // under the scratch directory; empty: the match directory's parent
    std::string match;   // under the scratch directory
    std::string report;  // in the match directory; empty for none
  };
  const Case cases[] = {
      {"a match directory in Cyrillic", "", kCyrillic, ""},
      {"one in Chinese", "", kChinese, ""},
      {"a game directory in Chinese and a match directory in Cyrillic in it", kChinese,
       kChinese + "/" + kCyrillic, ""},
      {"a report in Cyrillic", "", kChinese, kReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // The game is laid out under plain names, then renamed as the case says.
    ASSERT_TRUE(MakeDirectory(dir / "plain"));
    WriteGameInto(SampleGame(), dir / "plain");
    const fs::path match = Utf8Path(dir / c.match);
    const fs::path game = c.game.empty() ? match.parent_path() : Utf8Path(dir / c.game);
    fs::create_directories(match.parent_path());
    fs::rename(Utf8Path(dir / "plain"), match);
    if (!c.game.empty()) fs::rename(match / "hullspec.dat", game / "hullspec.dat");
    std::vector<std::string> arguments = {"/no1"};
    if (!c.game.empty()) arguments.push_back(WindowsForm(dir / c.game));
    arguments.push_back(WindowsForm(dir / c.match));
    if (!c.report.empty()) {
      arguments.push_back("--report");
      arguments.push_back(WindowsForm(dir / c.match + "/" + c.report));
    }
    RunResult result = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(result.errors, "");
    std::error_code error;
    if (!c.report.empty()) fs::rename(match / Utf8Path(c.report), dir / "report.jsonl", error);
    if (!c.game.empty()) fs::rename(game / "hullspec.dat", match / "hullspec.dat", error);
    fs::rename(match, dir / "plain", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "plain/ship.hst"), SampleShipFileAfterRun()));
    EXPECT_EQ(LogWithoutTime(dir / "plain/Skyhaul.log"),
              Join(kOpeningLine, SampleGameDecisions(/*one_engine_tow=*/false)));
    EXPECT_EQ(EntriesOf(dir / "plain"),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
    if (!c.report.empty()) {
      const std::string report = ReadFileText(dir / "report.jsonl");
      EXPECT_EQ(report.rfind("{\"record\":\"run\",", 0), 0U) << report;
      // The report names the ship file by its path, letters and all.
      std::string ship_path = WindowsForm(dir / c.match + "/ship.hst");
      std::string escaped;
      for (char ch : ship_path) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
      EXPECT_NE(report.find("\"" + escaped + "\""), std::string::npos) << report;
    }
  }
}

// The lines for people name such a place letter for letter, in UTF-8 where
// standard error is a pipe.
TEST(UnicodeNames, AreNamedWholeOnStandardError) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "plain"));
  WriteGameInto(SampleGame(), dir / "plain");
  ASSERT_TRUE(MakeDirectory(dir / "plain/Skyhaul.lock"));  // no lock can be had
  fs::rename(Utf8Path(dir / "plain"), Utf8Path(dir / kCyrillic));
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"/no1", kCyrillic}));
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  const std::string lock = WindowsForm(dir / kCyrillic + "/Skyhaul.lock");
  EXPECT_EQ(result.errors.rfind("skyhaul: warning: " + lock + ": ", 0), 0U) << result.errors;
  std::error_code error;
  fs::rename(Utf8Path(dir / kCyrillic), dir / "plain", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "plain/ship.hst"), SampleShipFileAfterRun()));
}

// The 100 characters a directory may have are characters as a host reads
// them, whatever their bytes in UTF-8; a directory that has more is quoted by
// its first 40, never cut inside one.
TEST(UnicodeNames, CountAsCharacters) {
  std::string letters;  // "И" 50 times: 100 bytes
  for (int i = 0; i < 50; ++i) letters += "\xD0\x98";
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "plain"));
  WriteGameInto(SampleGame(), dir / "plain");
  const std::string match = letters + "game1";  // 55 characters, 105 bytes
  fs::rename(Utf8Path(dir / "plain"), Utf8Path(dir / match));
  RunResult taken = RunSkyhaulBinary(In(dir.path(), {"/no1", match}));
  EXPECT_EQ(taken.exit_code, 0) << taken.screen << taken.errors;
  EXPECT_EQ(taken.errors, "");
  std::error_code error;
  fs::rename(Utf8Path(dir / match), dir / "plain", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "plain/ship.hst"), SampleShipFileAfterRun()));

  RunResult refused = RunSkyhaulBinary(In(dir.path(), {"/no1", letters + letters + "x"}));
  EXPECT_EQ(refused.exit_code, 255);
  EXPECT_EQ(refused.errors,
            "skyhaul: command line refused: the match directory has 102 characters, more than "
            "the 100 taken: '" +
                letters.substr(0, 80) + "...'\n");
}

}  // namespace
