// Reports of games whose paths are no UTF-8, read back by a strict JSON
// parser; and the reports an undo refuses for their size or for having
// nothing to take back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

using nlohmann::json;

// Every line of the report, each parsed strictly: nlohmann refuses text that
// is no UTF-8.
std::vector<json> StrictLines(const std::string& text, std::string& error) {
  std::vector<json> lines;
  for (const std::string& line : SplitLines(text)) {
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded()) {
      error = "no UTF-8 JSON: " + line;
      return {};
    }
    lines.push_back(value);
  }
  return lines;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The path of `name` in a run record: its text, or its bytes where it has them.
std::string PathOf(const json& record, const std::string& name) {
  if (record.contains(name + "_bytes")) return FromHex(record.at(name + "_bytes"));
  return record.at(name).get<std::string>();
}

TEST(ReportBytes, APathOfAnyBytesIsValidUtf8WithItsBytesBesideAndIsTakenBack) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string name;   // of the game directory
    std::string shown;  // what the report shows of it
  };
  const std::vector<Case> cases = {
      {"g\xFF", "g" + r},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // valid: written as it is, and alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchDir dir;
    const std::string game = dir / c.name;
    ASSERT_TRUE(MakeDirectory(game));
    ASSERT_TRUE(MakeDirectory(game + "/game1"));
    WriteGameInto(SampleGame(), game + "/game1");
    const std::vector<uint8_t> original = ReadFileBytes(game + "/game1/ship.hst");

    RunResult run = RunSkyhaulBinary(In(game, {"--report", "run.jsonl", "game1"}));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    std::string error;
    const std::vector<json> lines = StrictLines(ReadFileText(game + "/run.jsonl"), error);
    ASSERT_EQ(lines.size(), 21U) << error;
    const json& record = lines.front();
    for (const char* name : {"ship_file", "hull_file", "log_file"}) {
      SCOPED_TRACE(name);
      const std::string file = std::string(name) == "ship_file"   ? "/game1/ship.hst"
                               : std::string(name) == "hull_file" ? "/game1/hullspec.dat"
                                                                  : "/game1/Skyhaul.log";
      EXPECT_EQ(record.at(name), dir.path() + "/" + c.shown + file);
      EXPECT_EQ(record.contains(std::string(name) + "_bytes"), c.shown != c.name);
      EXPECT_EQ(PathOf(record, name), game + file);
    }

    // The README's way back to the bytes, where jq and xxd are at hand.
    if (::access("/usr/bin/jq", X_OK) == 0 && ::access("/usr/bin/xxd", X_OK) == 0 &&
        c.shown != c.name) {
      const std::string recovered = game + "/recovered";
      std::string command = "cd '" + game;
      command += "' && jq -r '.ship_file_bytes // empty' run.jsonl | xxd -r -p > '";
      command += recovered + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      EXPECT_EQ(ReadFileText(recovered), game + "/game1/ship.hst");
      std::remove(recovered.c_str());
    }
    // From anywhere, the undo finds the game by the bytes of the report's paths.
    RunResult anywhere =
        RunSkyhaulBinary(In(dir.path(), {"--dry-run", "--undo", game + "/run.jsonl"}));
    EXPECT_EQ(anywhere.exit_code, 0) << anywhere.errors;
    RunResult undo = RunSkyhaulBinary(In(game, {"--undo", "run.jsonl", "game1"}));
    ASSERT_EQ(undo.exit_code, 0) << undo.errors;
    EXPECT_EQ(ReadFileBytes(game + "/game1/ship.hst"), original);
  }
}

// The bytes, not what the text shows of them, tell which game a report is of.
TEST(ReportBytes, AnotherGameIsToldByItsBytes) {
  ScratchDir dir;
  const std::string game = dir / "g\xFF";
  ASSERT_TRUE(MakeDirectory(game));
  ASSERT_TRUE(MakeDirectory(game + "/game1"));
  WriteGameInto(SampleGame(), game + "/game1");
  ASSERT_EQ(RunSkyhaulBinary(In(game, {"--report", "run.jsonl", "game1"})).exit_code, 0);
  std::string report = ReadFileText(game + "/run.jsonl");
  // The same text, other bytes: g\xFE shows as g\xFF does.
  const size_t at = report.find("\"ship_file_bytes\":\"");
  ASSERT_NE(at, std::string::npos);
  const size_t ff = report.find("67ff", at);
  report.replace(ff, 4, "67fe");
  ASSERT_TRUE(WriteFileText(game + "/run.jsonl", report));
  std::vector<uint8_t> before = ReadFileBytes(game + "/game1/ship.hst");
  SetShipFieldOf(before, 31, ShipField::Warp, 3);  // a ship no decision names
  ASSERT_TRUE(WriteFileBytes(game + "/game1/ship.hst", before));
  RunResult undo = RunSkyhaulBinary(In(game, {"--undo", "run.jsonl", "game1"}));
  EXPECT_EQ(undo.exit_code, 26);
  EXPECT_NE(undo.errors.find(": it is the report of another game, whose ship.hst was " +
                             dir.path() + "/g\xFE/game1/ship.hst\n"),
            std::string::npos)
      << undo.errors;
  EXPECT_EQ(ReadFileBytes(game + "/game1/ship.hst"), before);
}

// Every escape JSON has, in a report rewritten to use them: the undo reads
// the path back exactly (else it would take the report for another game's)
// and the names and fields of the records (else it would take nothing back).
TEST(ReportBytes, TheUndoReadsEveryEscape) {
  ScratchDir dir;
  // Every byte the writer escapes, and some it writes as they are.
  const std::string name = "a\"b\\c\bd\fe\nf\rg\th\xC3\xA9\xF0\x9F\x98\x80";
  const std::string game = dir / name;
  ASSERT_TRUE(MakeDirectory(game));
  WriteGameInto(SampleGame(), game);
  const std::vector<uint8_t> original = ReadFileBytes(game + "/ship.hst");
  ASSERT_EQ(RunSkyhaulBinary(In(game, {"--report", "run.jsonl"})).exit_code, 0);
  const std::vector<uint8_t> settled = ReadFileBytes(game + "/ship.hst");
  std::string report = ReadFileText(game + "/run.jsonl");
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\u0008", "\\b"},
      {"\\u000c", "\\f"},
      {"\\u000a", "\\n"},
      {"\\u000d", "\\r"},
      {"\\u0009", "\\t"},
      {"/", "\\/"},
      {"\xC3\xA9", "\\u00E9"},
      {"\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
      {"\"record\":\"decision\"", "\"record\":\"\\u0064ecision\""},
      {"\"record\":\"end\"", "\"\\u0072ecord\":\"\\u0065nd\""},
      {"\"changes\"", "\"ch\\u0061nges\""},
      {"\"Warp\"", "\"W\\u0061rp\""},
      {"\"before\"", "\"\\u0062efore\""},
  };
  for (const auto& [written, escaped] : escapes) {
    ASSERT_NE(report.find(written), std::string::npos) << written;
    for (size_t at = report.find(written); at != std::string::npos;
         at = report.find(written, at + escaped.size())) {
      report.replace(at, written.size(), escaped);
    }
  }
  ASSERT_TRUE(WriteFileText(game + "/run.jsonl", report));
  // The directory is given: a name with a backslash is no DOS directory, so
  // the undo could not take the game from the report's paths.

  std::vector<uint8_t> changed = settled;
  SetShipFieldOf(changed, 31, ShipField::Warp, 3);  // a ship no decision names
  ASSERT_TRUE(WriteFileBytes(game + "/ship.hst", changed));
  RunResult refused = RunSkyhaulBinary(In(game, {"--undo", "run.jsonl", "."}));
  EXPECT_EQ(refused.exit_code, 26);
  EXPECT_NE(refused.errors.find(": ship.hst is no longer the file that run saved\n"),
            std::string::npos)
      << refused.errors;

  ASSERT_TRUE(WriteFileBytes(game + "/ship.hst", settled));
  RunResult undo = RunSkyhaulBinary(In(game, {"--undo", "run.jsonl", "."}));
  EXPECT_EQ(undo.exit_code, 0) << undo.errors;
  EXPECT_EQ(ReadFileBytes(game + "/ship.hst"), original);
}

// A report is read line by line, in bounded memory: one larger than any run
// writes is refused by its size, a line longer than any a run writes by its
// length, and neither needs more memory than the run's limit here gives.
TEST(ReportBytes, AnUndoRefusesAHugeReportInBoundedMemory) {
  struct Case {
    const char* what;
    size_t elements;  // of the one long array the report's first line holds
    const char* reason;
  };
  const Case cases[] = {
      {"64 MiB of one long array", size_t{32} * 1024 * 1024,
       "the report cannot be read: it is larger than any report of a run"},
      {"just over 16 MiB", size_t{8} * 1024 * 1024,
       "the report cannot be read: it is larger than any report of a run"},
      {"a line of 8 MiB", size_t{4} * 1024 * 1024,
       "it is no report of a run that can be taken back: line 1 is longer than any line of a "
       "report"},
      {"a line of 256 KiB, the longest taken", 128 * 1024 - 8,
       "it is no report of a run that can be taken back: it does not begin with the record of a "
       "run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    std::string report = "{\"a\":[";
    report.reserve(c.elements * 2 + 16);
    for (size_t i = 0; i < c.elements; ++i) report += i == 0 ? "0" : ",0";
    report += "]}\n";
    ASSERT_TRUE(WriteFileText(dir / "huge.jsonl", report));
    RunOptions options = In(dir.path(), {"--undo", "huge.jsonl"});
#ifdef SKYHAUL_LEAN_PROGRAM
    // A sanitized program maps more than this for its own bookkeeping.
    options.before_start = [] {
      const rlimit limit{size_t{256} * 1024 * 1024, size_t{256} * 1024 * 1024};
      ::setrlimit(RLIMIT_AS, &limit);
    };
#endif
    RunResult undo = RunSkyhaulBinary(options);
    EXPECT_EQ(undo.signal, 0);
    EXPECT_EQ(undo.exit_code, 26) << undo.errors;
    EXPECT_EQ(undo.errors,
              "skyhaul: undo: " + dir / "huge.jsonl" + ": " + std::string(c.reason) + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
    EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  }
}

}  // namespace
