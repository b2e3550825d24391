// The reading of the documents' examples, on small made-up documents.
#include "tests/doc_examples.h"

#include <gtest/gtest.h>

namespace {

using Kind = ExampleStep::Kind;

// Four blocks give two examples. The synopsis adds none, and the block that begins with "Skyhaul"
// passes without a comment because the capital letter keeps it from matching the program's name.
TEST(ExtractExamples, MarkdownBlocksAfterTheirComment) {
  const std::string text =
      "# Title\n"
      "\n"
      "<!-- synopsis -->\n"
      "```text\n"
      "skyhaul [/no1] [match_directory]\n"
      "```\n"
      "\n"
      "<!-- example sh exit=0 game=/g match=/g/m -->\n"
      "```sh\n"
      "cd /g\n"
      "skyhaul m\n"
      "```\n"
      "```text\n"
      "Skyhaul is a host tool: a log, not a command.\n"
      "```\n"
      "<!-- example cmd exit=255 -->\n"
      "\n"
      "```bat\n"
      "skyhaul.exe /?\n"
      "```\n";
  std::vector<DocExample> examples;
  std::string error;
  ASSERT_TRUE(ExtractExamples(text, DocFormat::kMarkdown, examples, error)) << error;
  ASSERT_EQ(examples.size(), 2U);
  // The number is that of the comment, not of the fence below it.
  EXPECT_EQ(examples[0].line, 8);
  EXPECT_EQ(examples[0].syntax, ExampleSyntax::kSh);
  EXPECT_EQ(examples[0].exit_code, 0);
  EXPECT_EQ(examples[0].game, "/g");
  EXPECT_EQ(examples[0].match, "/g/m");
  ASSERT_EQ(examples[0].lines.size(), 2U);
  EXPECT_EQ(examples[0].lines[1].number, 11);
  EXPECT_EQ(examples[0].lines[1].text, "skyhaul m");
  EXPECT_EQ(examples[1].syntax, ExampleSyntax::kCmd);
  EXPECT_EQ(examples[1].exit_code, 255);
  // A key the comment leaves out stays empty. The blank line between this comment and its fence
  // does no harm.
  EXPECT_EQ(examples[1].game, "");
  ASSERT_EQ(examples[1].lines.size(), 1U);
  EXPECT_EQ(examples[1].lines[0].text, "skyhaul.exe /?");
}

// The block after the stderr comment is added to the example before it, so the count stays at one.
TEST(ExtractExamples, AStderrBlockFollowsAnExampleOfTheProgram) {
  const std::string text =
      "<!-- example sh exit=0 game=/g match=/g/m -->\n"
      "```sh\n"
      "skyhaul /bf7 m\n"
      "```\n"
      "<!-- stderr -->\n"
      "```text\n"
      "skyhaul: warning: '/bf7' is taken as a directory\n"
      "```\n";
  std::vector<DocExample> examples;
  std::string error;
  ASSERT_TRUE(ExtractExamples(text, DocFormat::kMarkdown, examples, error)) << error;
  ASSERT_EQ(examples.size(), 1U);
  EXPECT_TRUE(examples[0].has_errors);
  EXPECT_EQ(examples[0].errors,
            (std::vector<std::string>{"skyhaul: warning: '/bf7' is taken as a directory"}));
  // The two kinds of expected text have separate flags, and a stderr block sets only its own.
  EXPECT_FALSE(examples[0].has_output);

  // The same pairing in roff. The vector is used again without being emptied, so the count of one
  // below also shows that ExtractExamples clears it.
  const std::string roff =
      ".\\\" example sh exit=255\n.EX\nskyhaul \\-\\-bogus\n.EE\n"
      ".\\\" stderr\n.EX\nskyhaul: command line refused\n.EE\n";
  ASSERT_TRUE(ExtractExamples(roff, DocFormat::kRoff, examples, error)) << error;
  ASSERT_EQ(examples.size(), 1U);
  EXPECT_EQ(examples[0].errors, (std::vector<std::string>{"skyhaul: command line refused"}));

  // Only after an example of the program, and only once.
  for (const std::string& wrong : {
           // In turn: no example comes first, the example before is a recipe, and the example
           // already has its stderr block.
           std::string("<!-- stderr -->\n```text\nskyhaul: x\n```\n"),
           std::string("<!-- example report exit=0 -->\n```sh\njq . report.jsonl\n```\n"
                       "<!-- stderr -->\n```text\nx\n```\n"),
           text + "<!-- stderr -->\n```text\nagain\n```\n",
       }) {
    EXPECT_FALSE(ExtractExamples(wrong, DocFormat::kMarkdown, examples, error)) << wrong;
    // Only the end of the message is compared, since the line in front differs from case to case:
    // 1, 5 and 9.
    EXPECT_NE(error.find("a stderr block follows no example of the program"), std::string::npos)
        << error;
  }
}

// The usage line under SYNOPSIS stands outside a block and is allowed there. The requests between
// the comment and ".EX" do not part the two.
TEST(ExtractExamples, RoffBlocksAreUnescaped) {
  const std::string text =
      ".SH SYNOPSIS\n"
      "skyhaul [/no1]\n"
      ".SH EXAMPLES\n"
      ".\\\" example sh exit=255\n"
      ".PP\n"
      ".RS\n"
      ".EX\n"
      "skyhaul \\(aq/?\\(aq \\-h c:\\eGames \\(dqa b\\(dq\\&\n"
      ".EE\n"
      ".RE\n";
  std::vector<DocExample> examples;
  std::string error;
  ASSERT_TRUE(ExtractExamples(text, DocFormat::kRoff, examples, error)) << error;
  ASSERT_EQ(examples.size(), 1U);
  ASSERT_EQ(examples[0].lines.size(), 1U);
  // Each escape becomes what the page shows: "\(aq" a single quote, "\-" a hyphen, "\e" a
  // backslash and "\(dq" a double quote, while the final "\&" vanishes.
  EXPECT_EQ(examples[0].lines[0].text, "skyhaul '/?' -h c:\\Games \"a b\"");
  // The seven lines above it, requests included, are counted.
  EXPECT_EQ(examples[0].lines[0].number, 8);
}

// The line about the exit code is indented by three blanks and so is plain text, one short of a
// block.
TEST(ExtractExamples, TextBlocksAreIndentedByFour) {
  const std::string text =
      "Exit codes\n"
      "   0   every position resolved\n"
      "<!-- example cmd exit=0 game=C:\\Games match=C:\\Games\\Game1 -->\n"
      "    cd C:\\Games\n"
      "    skyhaul.exe Game1\n"
      "\n"
      "<!-- synopsis -->\n"
      "    skyhaul.exe [/no1]\n";
  std::vector<DocExample> examples;
  std::string error;
  ASSERT_TRUE(ExtractExamples(text, DocFormat::kText, examples, error)) << error;
  // The empty line ends the first block. The second belongs to the synopsis and adds no example.
  ASSERT_EQ(examples.size(), 1U);
  EXPECT_EQ(examples[0].match, "C:\\Games\\Game1");
  ASSERT_EQ(examples[0].lines.size(), 2U);
  // The four blanks of the indentation are taken off, and the backslash is kept as it stands.
  EXPECT_EQ(examples[0].lines[0].text, "cd C:\\Games");
}

// Markup that would let an example go untested is refused, naming its line.
TEST(ExtractExamples, RefusesWhatWouldEscapeTheTest) {
  // The name only labels a failed check. The error is the whole message, line number included.
  struct Case {
    const char* name;
    DocFormat format;
    const char* text;
    const char* error;
  };
  // The number points to the comment when the comment is wrong or does not fit its block, to the
  // opening line when a block lacks a comment or an end, and otherwise to the faulty line. The
  // unclosed block also lacks a comment, but the missing end is found first.
  const Case cases[] = {
      {"a block without a comment", DocFormat::kMarkdown, "text\n```sh\nskyhaul /bf4 game1\n```\n",
       "line 2: a block runs the program without an example comment"},
      {"a path before the name", DocFormat::kMarkdown, "```\n/usr/bin/skyhaul x\n```\n",
       "line 1: a block runs the program without an example comment"},
      {"an indented block", DocFormat::kMarkdown, "Text\n\n    skyhaul /bf4 game1\n",
       "line 3: an indented block runs the program: use a fenced block"},
      {"a comment without a block", DocFormat::kMarkdown, "<!-- example sh exit=0 -->\ntext\n",
       "line 1: text between the comment and its block"},
      {"a comment at the end", DocFormat::kMarkdown, "<!-- example sh exit=0 -->\n",
       "line 1: the comment is not followed by its block"},
      {"no exit code", DocFormat::kMarkdown, "<!-- example sh game=/g -->\n```\nskyhaul\n```\n",
       "line 1: the example gives no exit code"},
      {"an unknown syntax", DocFormat::kMarkdown, "<!-- example csh exit=0 -->\n",
       "line 1: unknown syntax 'csh'"},
      {"an example that runs nothing", DocFormat::kMarkdown,
       "<!-- example sh exit=0 -->\n```\nmake demo\n```\n",
       "line 1: the example's block does not run the program"},
      {"an unclosed block", DocFormat::kMarkdown, "```\nskyhaul\n",
       "line 1: the block is not closed"},
      {"a roff block without a comment", DocFormat::kRoff, ".SH EXAMPLES\n.EX\nskyhaul x\n.EE\n",
       "line 2: a block runs the program without an example comment"},
      {"a roff command outside a block", DocFormat::kRoff, ".SH EXAMPLES\nskyhaul /bf4 x\n",
       "line 2: a command line outside an .EX block"},
      {"an unknown roff escape", DocFormat::kRoff,
       ".\\\" example sh exit=0\n.EX\nskyhaul \\fBx\n.EE\n",
       "line 3: an escape the test does not know: \\fBx"},
      {"a request in a roff block", DocFormat::kRoff,
       ".\\\" example sh exit=0\n.EX\n.B skyhaul\n.EE\n", "line 3: a request inside an example"},
      {"a text block without a comment", DocFormat::kText, "    skyhaul.exe Game1\n",
       "line 1: a block runs the program without an example comment"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the case before cannot make this one pass.
    std::vector<DocExample> examples;
    std::string error;
    EXPECT_FALSE(ExtractExamples(c.text, c.format, examples, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Each line must be accepted and give exactly these steps. An empty list means that the line is
// valid but has nothing to run.
TEST(ParseExampleLine, ShellWords) {
  struct Case {
    ExampleSyntax syntax;
    const char* line;
    std::vector<ExampleStep> steps;
  };
  const Case cases[] = {
      {ExampleSyntax::kSh,
       "skyhaul /bf4 /home/host/games/game1   # from anywhere",
       {{Kind::kRunProgram, {"skyhaul", "/bf4", "/home/host/games/game1"}}}},
      {ExampleSyntax::kSh,
       "cd /home/host/games && skyhaul /bf4 game1",
       {{Kind::kChangeDirectory, {"/home/host/games"}},
        {Kind::kRunProgram, {"skyhaul", "/bf4", "game1"}}}},
      {ExampleSyntax::kSh,
       "skyhaul '/?' \"a b\" c\\ d \"q\\\"\"",
       {{Kind::kRunProgram, {"skyhaul", "/?", "a b", "c d", "q\""}}}},
      {ExampleSyntax::kSh,
       "/usr/bin/skyhaul x </dev/null >\"$HOME/out\" || cat \"$HOME/out\"",
       {{Kind::kRunProgram, {"/usr/bin/skyhaul", "x"}}}},
      {ExampleSyntax::kSh, "skyhaul x>out; echo $?", {{Kind::kRunProgram, {"skyhaul", "x"}}}},
      {ExampleSyntax::kSh, "# a comment", {}},
      {ExampleSyntax::kCrontab,
       "30 3 * * *  /usr/bin/skyhaul /bf4 g </dev/null",
       {{Kind::kRunProgram, {"/usr/bin/skyhaul", "/bf4", "g"}}}},
      {ExampleSyntax::kCrontab, "@daily skyhaul g", {{Kind::kRunProgram, {"skyhaul", "g"}}}},
      {ExampleSyntax::kCrontab, "# m h dom mon dow command", {}},
      {ExampleSyntax::kCmd, "cd /d C:\\Games", {{Kind::kChangeDirectory, {"C:\\Games"}}}},
      {ExampleSyntax::kCmd,
       "C:\\Skyhaul\\SKYHAUL.EXE /bf5 \"C:\\My Games\\Game1\" > NUL",
       {{Kind::kRunProgram, {"C:\\Skyhaul\\SKYHAUL.EXE", "/bf5", "C:\\My Games\\Game1"}}}},
      {ExampleSyntax::kCmd,
       "skyhaul.exe /? & echo %ERRORLEVEL%",
       {{Kind::kRunProgram, {"skyhaul.exe", "/?"}}}},
      {ExampleSyntax::kCmd, "rem skyhaul.exe here", {}},
      // The sample game is laid out by the test.
      {ExampleSyntax::kCmd, "skyhaul-make-game.exe sample_game.txt Game1", {}},
  };
  for (const Case& c : cases) {
    std::vector<ExampleStep> steps;
    std::string error;
    // Stops at the first line refused, as its steps would mean nothing.
    ASSERT_TRUE(ParseExampleLine(c.line, c.syntax, steps, error)) << c.line << ": " << error;
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(steps.size(), c.steps.size()) << c.line;
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].kind, c.steps[i].kind) << c.line;
      EXPECT_EQ(steps[i].words, c.steps[i].words) << c.line;
    }
  }
}

// A line whose arguments would not reach the program as written, or that cannot be run at all,
// must be refused with the exact message.
TEST(ParseExampleLine, RefusesWhatAShellWouldChange) {
  struct Case {
    ExampleSyntax syntax;
    const char* line;
    const char* error;
  };
  // Double quotes do not protect "$GAME", so it is refused although it is quoted. "sudo" is
  // refused here even though the extractor looks past it when it searches a block for the program.
  // The misspelt name must fail too, as skipping it would leave the line untested. "30 3 * *" has
  // only four of the five time fields.
  const Case cases[] = {
      {ExampleSyntax::kSh, "skyhaul /?", "the shell would expand '/?': quote it"},
      {ExampleSyntax::kSh, "skyhaul ?", "the shell would expand '?': quote it"},
      {ExampleSyntax::kSh, "skyhaul \"$GAME\"", "the shell would expand '$GAME': quote it"},
      {ExampleSyntax::kSh, "skyhaul ~/game1", "the shell would expand '~/game1': quote it"},
      {ExampleSyntax::kSh, "skyhaul 'game1", "an unclosed quote"},
      {ExampleSyntax::kSh, "skyhaul game1 &", "a command in the background"},
      {ExampleSyntax::kSh, "skyhaul game1 >", "a redirection without a file"},
      {ExampleSyntax::kSh, "cd", "cd takes one plain directory here"},
      {ExampleSyntax::kSh, "sudo skyhaul game1", "the test cannot run 'sudo'"},
      {ExampleSyntax::kSh, "skyhual game1", "the test cannot run 'skyhual'"},
      {ExampleSyntax::kCrontab, "30 3 * *", "a crontab line without a command"},
      {ExampleSyntax::kCrontab, "30 3 * * * skyhaul g 100%", "cron takes '%' for a line end"},
      {ExampleSyntax::kCmd, "skyhaul.exe %GAME%", "the shell would expand '%GAME%': quote it"},
      {ExampleSyntax::kCmd, "skyhaul.exe \"C:\\Games", "an unclosed quote"},
  };
  for (const Case& c : cases) {
    std::vector<ExampleStep> steps;
    std::string error;
    // The steps are not compared, since a refused line may already have added some.
    EXPECT_FALSE(ParseExampleLine(c.line, c.syntax, steps, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

}  // namespace
