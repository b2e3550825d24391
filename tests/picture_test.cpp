// The page of --picture, through the built program: made by a run and from
// its report alone, the same bytes either way; a run with it is the run
// without it; the failures it can meet end with their codes and touch
// nothing they must not.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

// The report without its run's time, which differs from run to run.
std::string WithoutStarted(const std::string& report) {
  return std::regex_replace(report, std::regex(R"("started":"[^"]*",)"), "");
}

// The sample game run with /no1, a report and the pages asked for.
struct SampleRun {
  ScratchDir dir;
  RunResult result;
  std::string Path(const std::string& name) const { return dir / name; }
};

std::unique_ptr<SampleRun> RunSample(std::vector<std::string> more) {
  auto run = std::make_unique<SampleRun>();
  WriteGameInto(SampleGame(), run->dir.path());
  std::vector<std::string> arguments = {"/no1"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  run->result = RunSkyhaulBinary(In(run->dir.path(), arguments));
  return run;
}

TEST(Picture, TheRunsPageIsThePageOfItsReport) {
  for (const std::vector<std::string>& whose :
       std::vector<std::vector<std::string>>{{}, {"--player", "2"}, {"--player=7"}}) {
    auto run = RunSample(Join({"--report", "r.jsonl", "--picture", "page.html"}, whose));
    ASSERT_EQ(run->result.exit_code, 0) << run->result.errors;
    const std::string page = ReadFileText(run->Path("page.html"));
    ASSERT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0U) << page.substr(0, 100);
    // From the report alone, elsewhere: nothing but the page is written.
    ScratchDir elsewhere;
    const RunResult again = RunSkyhaulBinary(
        In(elsewhere.path(),
           Join({"--picture", "again.html", "--from-report", run->Path("r.jsonl")}, whose)));
    ASSERT_EQ(again.exit_code, 0) << again.errors;
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(again.screen, "");
    EXPECT_EQ(EntriesOf(elsewhere.path()), std::set<std::string>{"again.html"});
    EXPECT_TRUE(ReadFileText(elsewhere / "again.html") == page) << "not the same page";
  }
}

TEST(Picture, ThePageHoldsEveryDecisionAndTheRun) {
  auto run = RunSample({"--picture", "page.html"});
  ASSERT_EQ(run->result.exit_code, 0) << run->result.errors;
  const std::string page = ReadFileText(run->Path("page.html"));
  for (const std::string& line : SampleGameDecisions(false)) {
    EXPECT_NE(page.find("<span class=\"line\">" + line + "</span>"), std::string::npos) << line;
  }
  for (int place = 1; place <= 19; ++place) {
    EXPECT_NE(page.find("data-decision=\"" + std::to_string(place) + "\""), std::string::npos)
        << place;
  }
  EXPECT_EQ(page.find("data-decision=\"20\""), std::string::npos);
  EXPECT_NE(page.find("--no-one-engine --break-free=0"), std::string::npos);
  EXPECT_NE(page.find("Skyhaul 1.0.0"), std::string::npos);
  EXPECT_NE(page.find("Ship 2: Warp 8 \xE2\x86\x92 0, WaypointDX 30 \xE2\x86\x92 0"),
            std::string::npos);
  // Nothing that a browser would fetch.
  for (const char* fetch : {"src=", "http:", "https:", "@import", "url(http", "<link"}) {
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  }
}

// The page changes nothing else a run writes: ship.hst, the log, the screen
// and the report are those of the run without it.
TEST(Picture, ARunWithItIsTheRunWithout) {
  auto without = RunSample({"--report", "r.jsonl"});
  auto with = RunSample({"--report", "r.jsonl", "--picture", "page.html"});
  ASSERT_EQ(without->result.exit_code, 0);
  ASSERT_EQ(with->result.exit_code, 0) << with->result.errors;
  EXPECT_EQ(ReadFileBytes(with->Path("ship.hst")), ReadFileBytes(without->Path("ship.hst")));
  EXPECT_EQ(LogWithoutTime(with->Path("Skyhaul.log")),
            LogWithoutTime(without->Path("Skyhaul.log")));
  const std::regex time_line("Today is [^\n]*\n");
  EXPECT_EQ(std::regex_replace(with->result.screen, time_line, ""),
            std::regex_replace(without->result.screen, time_line, ""));
  EXPECT_EQ(with->result.errors, without->result.errors);
  // The same game in another place: the report's paths differ.
  const std::regex paths(R"re("(ship|hull|log)_file":"(\\.|[^"\\])*",)re");
  EXPECT_EQ(std::regex_replace(WithoutStarted(ReadFileText(with->Path("r.jsonl"))), paths, ""),
            std::regex_replace(WithoutStarted(ReadFileText(without->Path("r.jsonl"))), paths, ""));
  EXPECT_EQ(
      EntriesOf(with->dir.path()),
      (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "page.html", "r.jsonl", "ship.hst"}));
}

TEST(Picture, ADryRunWritesThePageAndNothingElse) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  const RunResult result = RunSkyhaulBinary(In(dir.path(), {"--dry-run", "--picture", "p.html"}));
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors,
            "skyhaul: dry run: nothing but the page was written; a real run would make 19 "
            "decisions\n");
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"hullspec.dat", "p.html", "ship.hst"}));
  const std::string page = ReadFileText(dir / "p.html");
  EXPECT_NE(page.find("(a dry run)"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"line\">Found a tow pair: 20 towing 21.</span>"),
            std::string::npos);
}

// A page and a report that are one file under two spellings: the page goes
// in place first, so that the report, which takes the run back, is left.
TEST(Picture, TheReportWinsOverAPageOfTheSameFile) {
  auto run = RunSample({"--report", "./r.jsonl", "--picture", "r.jsonl"});
  ASSERT_EQ(run->result.exit_code, 0) << run->result.errors;
  EXPECT_EQ(ReadFileText(run->Path("r.jsonl")).rfind("{\"record\":\"run\",", 0), 0U);
  EXPECT_EQ(EntriesOf(run->dir.path()),
            (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "r.jsonl", "ship.hst"}));
}

// "-" is standard output, as for the report; the screen goes to standard
// error.
TEST(Picture, ToStandardOutput) {
  auto run = RunSample({"--picture", "-"});
  ASSERT_EQ(run->result.exit_code, 0) << run->result.errors;
  EXPECT_EQ(run->result.screen.rfind("<!DOCTYPE html>\n", 0), 0U)
      << run->result.screen.substr(0, 80);
  EXPECT_EQ(run->result.screen.substr(run->result.screen.size() - 8), "</html>\n");
  EXPECT_NE(run->result.errors.find("Found a tow pair: 1 towing 2."), std::string::npos);
  EXPECT_EQ(EntriesOf(run->dir.path()),
            (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
}

// A player's page holds that player's decisions and none of the host's
// paths or fingerprints.
TEST(Picture, APlayersPageHoldsOnlyTheirDecisions) {
  auto run = RunSample({"--report", "r.jsonl", "--picture", "p2.html", "--player", "2"});
  ASSERT_EQ(run->result.exit_code, 0) << run->result.errors;
  const std::string page = ReadFileText(run->Path("p2.html"));
  const std::vector<std::string> mine = {
      "Found a tow pair: 1 towing 2.",
      "Strongest ship of a tow ring: 11.",
      "Found a pair from a tow ring: 11 towing 12.",
      "Strongest ship of a tow ring: 23.",
      "Found a pair from a tow ring: 23 towing 22.",
  };
  for (const std::string& line : SampleGameDecisions(false)) {
    const bool shown = page.find(">" + line + "<") != std::string::npos;
    EXPECT_EQ(shown, std::find(mine.begin(), mine.end(), line) != mine.end()) << line;
  }
  EXPECT_NE(page.find("This is the page of player 2"), std::string::npos);
  EXPECT_NE(page.find("<body data-player=\"2\">"), std::string::npos);
  const std::string report = ReadFileText(run->Path("r.jsonl"));
  const size_t hash_at = report.find("\"hash\":\"");
  ASSERT_NE(hash_at, std::string::npos);
  const std::string hash = report.substr(hash_at + 8, 16);
  for (const std::string& secret :
       {run->dir.path(), hash, std::string("ship.hst"), std::string("Skyhaul.log")}) {
    EXPECT_EQ(page.find(secret), std::string::npos) << secret;
  }
  // Ship 14, player 2's own, is named only by player 1's refused order: it is
  // nowhere on player 2's page.
  EXPECT_EQ(page.find("data-ship=\"14\""), std::string::npos);
}

// A report the page cannot be made of: 28, why on standard error, and
// nothing written; an earlier page stays as it was.
TEST(Picture, AReportItCannotUseEndsWith28AndWritesNothing) {
  auto run = RunSample({"--report", "r.jsonl"});
  ASSERT_EQ(run->result.exit_code, 0);
  const std::string report = ReadFileText(run->Path("r.jsonl"));
  const std::string cut = report.substr(0, report.rfind("{\"record\":\"end\""));
  std::string schema_2 = report;
  schema_2.replace(schema_2.find("\"schema\":1"), 10, "\"schema\":2");
  struct Case {
    const char* what;
    std::string text;  // of bad.jsonl; none for a missing file
    bool present;
    std::string reason;
  };
  const Case cases[] = {
      {"no JSON", "this is no report\n", true, "line 1 is no JSON object"},
      {"an empty file", "", true, "it does not begin with the record of a run"},
      {"a schema it does not know", schema_2, true, "its schema is not 1"},
      {"cut short", cut, true, "it has no record of the run's end: it is cut short"},
      {"a missing file", "", false, "the report cannot be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.present) {
      ASSERT_TRUE(WriteFileBytes(dir / "bad.jsonl", {c.text.begin(), c.text.end()}));
    }
    ASSERT_TRUE(WriteFileBytes(dir / "page.html", {'o', 'l', 'd'}));
    const std::set<std::string> entries = EntriesOf(dir.path());
    const RunResult result =
        RunSkyhaulBinary(In(dir.path(), {"--picture", "page.html", "--from-report", "bad.jsonl"}));
    EXPECT_EQ(result.exit_code, 28);
    // Named in full, as every path of a reason is, though typed relative.
    EXPECT_EQ(result.errors.rfind("skyhaul: cannot make the page: " +
                                      AsTheProgramNamesIt(dir / "bad.jsonl") + ": " + c.reason,
                                  0),
              0U)
        << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_NE(result.screen.find("Error reading the report file for the page."), std::string::npos);
    EXPECT_EQ(ReadFileText(dir / "page.html"), "old");
    EXPECT_EQ(EntriesOf(dir.path()), entries);
  }
}

// A page that cannot be written is found before ship.hst is touched: 27,
// with the page's path, and ship.hst as it was.
TEST(Picture, APageThatCannotBeWrittenEndsTheRunBeforeTheSave) {
  // The page, and how the line on standard error ends after the page's
  // absolute path.
  const std::pair<const char*, const char*> cases[] = {
      {"no-such-dir/page.html", ""},
      {"SHIP.HST",
       "SHIP.HST: a page never takes the name of ship.hst, hullspec.dat, Skyhaul.log or of a "
       "run's temporary file\n"},
  };
  for (const auto& [page, tail] : cases) {
    SCOPED_TRACE(page);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    const RunResult result = RunSkyhaulBinary(In(dir.path(), {"--picture", page, "--report", "r"}));
    EXPECT_EQ(result.exit_code, 27);
    EXPECT_EQ(result.errors.rfind("skyhaul: cannot write the page: ", 0), 0U) << result.errors;
    const std::string ending(tail);
    EXPECT_TRUE(
        result.errors.size() >= ending.size() &&
        result.errors.compare(result.errors.size() - ending.size(), ending.size(), ending) == 0)
        << result.errors;
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
    EXPECT_FALSE(FileExists(dir / "r"));
    const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[log.size() - 2], "Error writing to the page file.");
    EXPECT_EQ(log.back(), "Program aborted!");
  }
}

TEST(Picture, CommandLinesItRefuses) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--from-report", "r.jsonl"}, "--from-report makes a page: it needs --picture PAGE"},
      {{"--player", "3"}, "--player chooses whose page --picture makes: it needs --picture PAGE"},
      {{"--picture", "p.html", "--player", "12"}, "'12': --player takes a player from 1 to 11"},
      {{"--picture", "p.html", "--player=0"}, "'0': --player takes a player from 1 to 11"},
      {{"--picture", "p.html", "--player", "x"}, "'x': --player takes a player from 1 to 11"},
      {{"--picture", "p.html", "--player"}, "--player takes a player from 1 to 11"},
      {{"--picture", "p.html", "--player", "2", "--player", "3"}, "--player is given twice"},
      {{"--picture"}, "--picture needs a file name: --picture FILE or --picture=FILE"},
      {{"--picture", "a.html", "--picture", "b.html"}, "--picture is given twice"},
      {{"--picture", "p.html", "--from-report", "r.jsonl", "game1"},
       "--from-report makes the page from the report alone, and takes no switches or "
       "directories: 'game1'"},
      {{"--picture", "p.html", "--from-report", "r.jsonl", "--dry-run"},
       "--from-report runs nothing: --report, --report-dir, --dry-run, --no-one-engine, "
       "--tow-cloaked and --break-free do not go with it"},
      {{"--picture", "p.html", "--from-report", "r.jsonl", "--report-dir", "reports"},
       "--from-report runs nothing: --report, --report-dir, --dry-run, --no-one-engine, "
       "--tow-cloaked and --break-free do not go with it"},
      {{"--picture", "p.html", "--undo", "r.jsonl"},
       "--undo makes no page: --undo and --picture do not go together"},
      {{"--picture", "r.jsonl", "--report", "r.jsonl"},
       "--picture and --report name the same file: 'r.jsonl'"},
      {{"--picture", "r.jsonl", "--from-report", "r.jsonl"},
       "--picture and --from-report name the same file: 'r.jsonl'"},
      {{"--picture", "./r.jsonl", "--from-report", "r.jsonl"},
       "--picture and --from-report name the same file: './r.jsonl' 'r.jsonl'"},
      {{"--pictures", "p.html"}, "unknown option '--pictures'; did you mean --picture?"},
  };
  for (const auto& [arguments, rule] : cases) {
    ScratchDir dir;
    const RunResult result = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(result.exit_code, 255) << rule;
    EXPECT_EQ(result.errors, "skyhaul: command line refused: " + rule + "\n");
    EXPECT_TRUE(EntriesOf(dir.path()).empty()) << rule;
  }
}

}  // namespace
