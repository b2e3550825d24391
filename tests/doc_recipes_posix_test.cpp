// The report recipes of the README and the manual page, run with jq on a real
// report of the sample game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/doc_examples.h"
#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

struct Document {
  const char* path;  // under the source tree
  DocFormat format;
};

std::string ReadDocument(const char* path) {
  return ReadFileText(std::string(SKYHAUL_SOURCE_DIR) + "/" + path);
}

// A recipe may run the program by its name, as an installed one is run: the
// directory that holds it, or under an emulator one that holds a script of
// its name, in `scripts`, which runs it there.
std::string ProgramDirectory(const ScratchDir& scripts) {
  const std::string binary = SKYHAUL_BINARY;
  if (!UnderEmulator()) return binary.substr(0, binary.rfind('/'));
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : EmulatorCommand()) script += " '" + word + "'";
  script += " '" + binary + "' \"$@\"\n";
  const std::string path = scripts / "skyhaul";
  EXPECT_TRUE(WriteFileText(path, script) && ::chmod(path.c_str(), 0755) == 0) << path;
  return scripts.path();
}

// Runs each report recipe of a document where the sample game and a real
// report of its run with /no1 lie, as report.jsonl, and holds what it prints against the output the
// document shows.
void RunRecipes(const Document& document) {
  if (std::system("command -v jq >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "jq is not installed: the report recipes of " << document.path
                 << " are not run (apt-get install jq)";
  }
  std::vector<DocExample> examples;
  std::string error;
  ASSERT_TRUE(ExtractExamples(ReadDocument(document.path), document.format, examples, error))
      << document.path << " " << error;
  int recipes = 0;
  for (const DocExample& example : examples) {
    if (example.syntax != ExampleSyntax::kReport) continue;
    ++recipes;
    SCOPED_TRACE(std::string(document.path) + " line " + std::to_string(example.line));
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    RunResult run = RunSkyhaulBinary(In(dir.path(), {"/no1", "--report", "report.jsonl"}));
    ASSERT_EQ(run.exit_code, 0) << run.screen;
    std::string script;
    for (const ExampleLine& line : example.lines) script += line.text + "\n";
    ASSERT_TRUE(WriteFileText(dir / ".recipe.sh", script));
    ScratchDir scripts;
    const std::string command = "cd '" + dir.path() + "' && PATH='" + ProgramDirectory(scripts) +
                                "':\"$PATH\" sh .recipe.sh 2>.recipe.errors";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, example.exit_code) << script;
    EXPECT_EQ(ReadFileText(dir / ".recipe.errors"), "") << script;
    const std::vector<std::string> lines = SplitLines(printed);
    if (example.has_output) {
      EXPECT_EQ(lines, example.output) << script;
    } else {
      EXPECT_FALSE(lines.empty()) << "the recipe printed nothing: " << script;
    }
  }
  EXPECT_GT(recipes, 0) << document.path << " shows no report recipe";
}

TEST(DocumentRecipes, Readme) { RunRecipes({"README.md", DocFormat::kMarkdown}); }

TEST(DocumentRecipes, ManualPage) { RunRecipes({"docs/skyhaul.1", DocFormat::kRoff}); }

}  // namespace

namespace {

// The sample report of the README is a real run's: the sample game settled
// with /bf4 in /home/host/games/game1, its first line, its decision about ship
// 6 and its last line, fingerprints and all, but for the time it started.
TEST(DocumentRecipes, TheReadmesSampleReportIsARealRunsReport) {
  const std::string readme = ReadDocument("README.md");
  std::vector<std::string> shown;
  const std::string mark = "\n    {\"record\":";
  for (size_t at = readme.find(mark); at != std::string::npos; at = readme.find(mark, at + 1)) {
    const size_t start = at + 5;
    shown.push_back(readme.substr(start, readme.find('\n', start) - start));
  }
  ASSERT_EQ(shown.size(), 3U);

  ScratchDir dir;
  const std::string game = dir / "home/host/games";
  std::filesystem::create_directories(game + "/game1");
  WriteGameInto(SampleGame(), game + "/game1");
  std::filesystem::rename(game + "/game1/hullspec.dat", game + "/hullspec.dat");
  const RunResult run =
      RunSkyhaulBinary(In(game + "/game1", {"--quiet", "/bf4", "--report", "r.jsonl"}));
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  std::string report = ReadFileText(game + "/game1/r.jsonl");
  for (size_t at = report.find(dir.path()); at != std::string::npos;
       at = report.find(dir.path(), at)) {
    report.erase(at, dir.path().size());
  }
  const std::string started = "\"started\":\"";
  const size_t time = report.find(started) + started.size();
  const size_t shown_time = shown[0].find(started) + started.size();
  report.replace(time, report.find('"', time) - time,
                 shown[0].substr(shown_time, shown[0].find('"', shown_time) - shown_time));
  const std::vector<std::string> lines = SplitLines(report);
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(shown[0], lines.front());
  EXPECT_NE(std::find(lines.begin(), lines.end(), shown[1]), lines.end()) << shown[1];
  EXPECT_EQ(shown[2], lines.back());
}

}  // namespace
