// The examples of the README, the manual page and the Windows README.txt,
// taken out of the documents by their markup, so that a test runs each
// command line as a reader would copy it.
//
// An example is a block after a comment that says how to run it:
//
//   Markdown:  <!-- example SYNTAX exit=CODE game=DIR match=DIR -->  then a ``` block
//   roff:      .\" example SYNTAX exit=CODE game=DIR match=DIR       then an .EX/.EE block
//   text:      <!-- example SYNTAX exit=CODE game=DIR match=DIR -->  then lines indented by 4
//
// SYNTAX is sh, cmd or crontab, or report for a recipe: shell commands run
// where a real report of the sample game lies as report.jsonl; a recipe may be
// followed by a comment "output" and a block of what it prints. CODE is the
// exit code each run of the block
// ends with; game and match name the directories in which the example expects
// the game's files (hullspec.dat in the game directory, ship.hst in the match
// directory), written as the document writes them. An example of the
// program may be followed by a comment "stderr" and a block of what its
// commands write on standard error, paths as the document names them. A
// comment "synopsis" marks the block of the usage line instead. A block that names the program
// without either comment is an error, so that no example goes untested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class DocFormat { kMarkdown, kRoff, kText };
enum class ExampleSyntax { kSh, kCmd, kCrontab, kReport };

struct ExampleLine {
  int number = 0;  // in the document, from 1
  std::string text;
};

struct DocExample {
  int line = 0;  // of the comment that introduces it
  ExampleSyntax syntax = ExampleSyntax::kSh;
  int exit_code = 0;
  std::string game;  // empty when the example names none
  std::string match;
  std::vector<ExampleLine> lines;  // the block, as a reader copies it
  bool has_output = false;         // a recipe whose output the document shows
  std::vector<std::string> output;
  bool has_errors = false;  // an example whose lines on standard error the document shows
  std::vector<std::string> errors;
};

// False, with a message naming the line, for markup it cannot take.
bool ExtractExamples(std::string_view text, DocFormat format, std::vector<DocExample>& examples,
                     std::string& error);

// What one line of an example does, in order.
struct ExampleStep {
  enum class Kind { kChangeDirectory, kRunProgram };
  Kind kind = Kind::kRunProgram;
  // kChangeDirectory: the directory. kRunProgram: the program as written,
  // then its arguments as the shell hands them over.
  std::vector<std::string> words;
};

// Splits one line as its shell would: cd and runs of the program are steps;
// redirections, comments, the commands that only show output (echo, cat) and
// skyhaul-make-game, which makes the sample game the test lays out itself,
// are left out. False for anything else, or for an argument the shell would
// expand (an unquoted '?', '*' or '$').
bool ParseExampleLine(std::string_view line, ExampleSyntax syntax, std::vector<ExampleStep>& steps,
                      std::string& error);

// "skyhaul", or "skyhaul.exe" in any case, with or without a directory before
// it.
bool IsProgramName(std::string_view word);
