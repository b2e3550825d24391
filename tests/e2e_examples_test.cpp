// Every command line of the README's, the manual page's and the Windows
// README.txt's examples, run on the sample game laid out as the example says:
// the run ends with the exit code the document gives, writes the log in the
// match directory and rewrites the ship file there, or, for the usage
// screen, touches nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tests/doc_examples.h"
#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

namespace fs = std::filesystem;

bool IsDrivePath(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(const std::string& path) {
  return IsDrivePath(path) || (!path.empty() && IsSeparator(path[0]));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first directory of an absolute path ("/home" of "/home/host/games",
// "c:\" of "C:\Games"): an argument that begins with it names a place of the
// example's layout.
std::string FirstDirectory(const std::string& path) {
  if (IsDrivePath(path)) return Lower(path.substr(0, 3));
  size_t next = path.find_first_of("/\\", 1);
  return Lower(path.substr(0, next));
}

// The example's machine lives in a scratch directory: "/home/host" is
// ROOT/home/host, "C:\Games" is ROOT\Games.
struct ExampleMachine {
  explicit ExampleMachine(const DocExample& example) : example(example) {}

  // A path of the document, in the form handed to the program, with `cwd`
  // (such a form too) for a relative one.
  std::string Place(const std::string& path, const std::string& cwd) const {
    if (IsDrivePath(path)) {
      std::string rest = path.substr(2);
      return root.path() + (rest.empty() || !IsSeparator(rest[0]) ? "/" + rest : rest);
    }
    if (IsAbsolute(path)) return root.path() + path;
    return cwd + "/" + path;
  }

  // The same path as the test's own file functions take it.
  static std::string Native(std::string path) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }

  bool NamesLayout(const std::string& argument) const {
    for (const std::string* dir : {&example.game, &example.match}) {
      if (dir->empty()) continue;
      std::string first = FirstDirectory(*dir);
      std::string start = Lower(argument.substr(0, first.size()));
      if (start == first && (argument.size() == first.size() || IsSeparator(first.back()) ||
                             IsSeparator(argument[first.size()]))) {
        return true;
      }
    }
    return false;
  }

  std::string Argument(const std::string& argument, const std::string& cwd) const {
    return NamesLayout(argument) ? Place(argument, cwd) : argument;
  }

  const DocExample& example;
  ScratchDir root;
};

struct Document {
  const char* path;  // under the source tree
  DocFormat format;
};

std::string ReadDocument(const char* path) {
  return ReadFileText(std::string(SKYHAUL_SOURCE_DIR) + "/" + path);
}

// Where a run may have left a log.
std::vector<std::string> LogsUnder(const std::string& dir) {
  std::vector<std::string> logs;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
    if (Lower(entry.path().filename().string()) == "skyhaul.log")
      logs.push_back(entry.path().string());
  }
  return logs;
}

// What the run wrote on standard error, its paths as the document names them.
std::string InDocumentTerms(std::string errors, const std::string& root) {
  for (size_t at = errors.find(root); at != std::string::npos; at = errors.find(root, at)) {
    errors.erase(at, root.size());
  }
  return errors;
}

// Runs one command of an example and adds what it wrote on standard error
// to `errors`.
void RunCommand(const DocExample& example, const std::string& cwd_in_document,
                const ExampleStep& run, std::string& errors) {
  ExampleMachine machine(example);
  const std::string start = machine.root.path() + "/elsewhere";
  ASSERT_TRUE(MakeDirectory(start));
  std::string game_dir;
  std::string match_dir;
  GameFixture game = SampleGame();
  if (!example.match.empty()) {
    match_dir = ExampleMachine::Native(machine.Place(example.match, start));
    game_dir = example.game.empty() ? match_dir
                                    : ExampleMachine::Native(machine.Place(example.game, start));
    std::error_code error;
    fs::create_directories(game_dir, error);
    fs::create_directories(match_dir, error);
    WriteGameInto(game, match_dir);
    if (fs::path(game_dir) != fs::path(match_dir)) {
      fs::rename(match_dir + "/hullspec.dat", game_dir + "/hullspec.dat", error);
      ASSERT_FALSE(error) << error.message();
    }
  } else {
    ASSERT_NE(example.exit_code, 0) << "an example that runs needs game= and match=";
  }
  std::string cwd = start;
  if (!cwd_in_document.empty()) cwd = machine.Place(cwd_in_document, start);
  ASSERT_TRUE(fs::is_directory(ExampleMachine::Native(cwd)))
      << "the example changes into " << cwd_in_document << ", which it does not lay out";

  std::vector<uint8_t> ship_file;
  std::vector<uint8_t> hull_file;
  if (!match_dir.empty()) {
    ship_file = ReadFileBytes(match_dir + "/ship.hst");
    hull_file = ReadFileBytes(game_dir + "/hullspec.dat");
  }
  RunOptions options = In(ExampleMachine::Native(cwd));
  for (size_t i = 1; i < run.words.size(); ++i) {
    options.arguments.push_back(machine.Argument(run.words[i], cwd));
  }
  RunResult result = RunSkyhaulBinary(options);
  errors += InDocumentTerms(result.errors, machine.root.path());
  ASSERT_EQ(result.exit_code, example.exit_code) << result.screen << result.errors;

  // What the long options of the command promise, as a reader takes them.
  const auto has = [&](std::string_view option) {
    return std::find(run.words.begin(), run.words.end(), option) != run.words.end();
  };
  std::vector<std::string> logs = LogsUnder(machine.root.path());
  const auto report = std::find(run.words.begin(), run.words.end(), "--report");
  if (example.exit_code == 0 && report != run.words.end() && report + 1 != run.words.end()) {
    std::string path = machine.Argument(report[1], cwd);
    if (!IsAbsolute(path)) path = cwd + "/" + path;
    const std::string text = ReadFileText(ExampleMachine::Native(path));
    EXPECT_EQ(text.rfind("{\"record\":\"run\",", 0), 0U) << "no report at " << report[1];
  }
  const auto picture = std::find(run.words.begin(), run.words.end(), "--picture");
  if (example.exit_code == 0 && picture != run.words.end() && picture + 1 != run.words.end()) {
    std::string path = machine.Argument(picture[1], cwd);
    if (!IsAbsolute(path)) path = cwd + "/" + path;
    const std::string text = ReadFileText(ExampleMachine::Native(path));
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0U) << "no page at " << picture[1];
  }
  if (example.exit_code == 0 && has("--help")) {
    EXPECT_EQ(result.screen.rfind("Usage: skyhaul ", 0), 0U) << result.screen;
    EXPECT_TRUE(logs.empty()) << "--help creates no log";
    if (!match_dir.empty()) {
      EXPECT_EQ(ReadFileBytes(match_dir + "/ship.hst"), ship_file) << "--help wrote ship.hst";
    }
  } else if (example.exit_code == 0 && has("--version")) {
    EXPECT_EQ(result.screen.rfind("Skyhaul ", 0), 0U) << result.screen;
    EXPECT_TRUE(logs.empty()) << "--version creates no log";
  } else if (example.exit_code == 0 && has("--dry-run")) {
    EXPECT_TRUE(logs.empty()) << "a dry run creates no log";
    EXPECT_EQ(ReadFileBytes(match_dir + "/ship.hst"), ship_file) << "a dry run wrote ship.hst";
    if (has("--quiet")) {
      EXPECT_EQ(result.screen, "") << "--quiet shows nothing";
    } else {
      EXPECT_NE(result.screen.find(kOpeningLine[0]), std::string::npos) << result.screen;
    }
  } else if (example.exit_code == 0) {
    if (has("--quiet")) {
      EXPECT_EQ(result.screen, "") << "--quiet shows nothing";
    }
    ASSERT_EQ(logs.size(), 1U) << "one log, in the match directory";
    EXPECT_EQ(fs::path(logs[0]).parent_path(), fs::path(match_dir));
    std::vector<std::string> lines = SplitLogLines(ReadFileText(logs[0]));
    ASSERT_GT(lines.size(), 2U);
    EXPECT_EQ(lines[0], kOpeningLine[0]);
    EXPECT_NE(lines.back(), "Program aborted!");
    EXPECT_NE(ReadFileBytes(match_dir + "/ship.hst"), ship_file) << "ship.hst was not rewritten";
    EXPECT_EQ(ReadFileBytes(game_dir + "/hullspec.dat"), hull_file);
  } else {
    if (!match_dir.empty()) {
      EXPECT_EQ(ReadFileBytes(match_dir + "/ship.hst"), ship_file);
    }
    if (example.exit_code == 255) {
      EXPECT_TRUE(logs.empty()) << "the usage screen creates no log";
      EXPECT_NE(result.screen.find("Usage: Skyhaul"), std::string::npos) << result.screen;
    }
  }
}

// Runs every example of a document, which must show at least one run and
// one refused command line.
void RunDocument(const Document& document) {
  std::vector<DocExample> examples;
  std::string error;
  ASSERT_TRUE(ExtractExamples(ReadDocument(document.path), document.format, examples, error))
      << document.path << " " << error;
  int runs = 0;
  int usage_screens = 0;
  for (const DocExample& example : examples) {
    if (example.syntax == ExampleSyntax::kReport) continue;  // the recipes' own test runs them
    std::string cwd;  // as the document names it; empty: where the reader happens to be
    std::string errors;
    for (const ExampleLine& line : example.lines) {
      std::vector<ExampleStep> steps;
      ASSERT_TRUE(ParseExampleLine(line.text, example.syntax, steps, error))
          << document.path << " line " << line.number << ": " << error;
      for (const ExampleStep& step : steps) {
        if (step.kind == ExampleStep::Kind::kChangeDirectory) {
          const std::string& dir = step.words[0];
          if (IsAbsolute(dir) || cwd.empty()) {
            cwd = dir;
          } else {
            cwd += "/";
            cwd += dir;
          }
          continue;
        }
        SCOPED_TRACE(std::string(document.path) + " line " + std::to_string(line.number) + ": " +
                     line.text);
        RunCommand(example, cwd, step, errors);
        runs += example.exit_code == 0;
        usage_screens += example.exit_code == 255;
      }
    }
    // The paths and the system's words are this platform's; the lines the
    // document shows are those of Linux.
#ifndef _WIN32
    if (example.has_errors) {
      std::string shown;
      for (const std::string& line : example.errors) shown += line + "\n";
      EXPECT_EQ(errors, shown) << document.path << " line " << example.line;
    }
#endif
  }
  EXPECT_GT(runs, 0) << document.path << " shows no run";
  EXPECT_GT(usage_screens, 0) << document.path << " shows no refused command line";
}

TEST(DocumentExamples, Readme) { RunDocument({"README.md", DocFormat::kMarkdown}); }

TEST(DocumentExamples, ManualPage) { RunDocument({"docs/skyhaul.1", DocFormat::kRoff}); }

TEST(DocumentExamples, WindowsReadme) {
  RunDocument({"packaging/windows/README.txt", DocFormat::kText});
}

}  // namespace
