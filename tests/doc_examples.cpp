/*
 * Collects the command examples of a document and turns their lines into steps that a test can
 * carry out. ExtractExamples picks a scanner by format; each scanner walks the lines once, holds
 * an example mark in `pending` and hands the next block to TakeBlock, which makes an example of it
 * or adds it to the example before. A mark must therefore stand ahead of its block with no text
 * between. ParseExampleLine is the second half: it splits one line by the rules of its shell and
 * lists the directory changes and program runs in order. The first problem found in the text stops
 * either half with false and a message.
 */
#include "tests/doc_examples.h"

#include <cctype>
#include <optional>

#include "tools/test_files.h"

namespace {

// Strips spaces and tabs only, so other white space counts as text. A line of blanks alone gives
// an empty string, which the scanners use as their test for a blank line.
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// substr cuts the count to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string Where(int line) { return "line " + std::to_string(line) + ": "; }

bool IsTimeField(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789*/,-") == std::string_view::npos;
}

// Whether a line of a block runs the program: "skyhaul" or "skyhaul.exe",
// with or without a directory, as the first word of a command (of the line,
// after an operator such as "&&", after "sudo", or after a crontab's time).
bool MentionsProgram(std::string_view line) {
  // Works on a copy in which each operator character becomes a line end, so that every command is
  // a segment of its own. "a && b" gives "a ", an empty segment and " b"; the empty one has no
  // words and matches nothing.
  std::string text(line);
  for (char& c : text) {
    if (c == '&' || c == '|' || c == ';') c = '\n';
  }
  size_t start = 0;
  // The bound is inclusive so that an empty text still makes one pass. After the last segment
  // `start` is text.size() + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> words;
    std::string segment = text.substr(start, end - start);
    for (size_t at = 0; at < segment.size();) {
      size_t begin = segment.find_first_not_of(" \t", at);
      if (begin == std::string::npos) break;
      size_t stop = segment.find_first_of(" \t", begin);
      if (stop == std::string::npos) stop = segment.size();
      words.push_back(segment.substr(begin, stop - begin));
      at = stop;
    }
    size_t first = 0;
    // More than five words are required, so that a command is left behind the time fields: in "0 6
    // * * 1 run" the words 0 to 4 are times and word 5 is the command.
    if (words.size() > 5 && IsTimeField(words[0]) && IsTimeField(words[1]) &&
        IsTimeField(words[2]) && IsTimeField(words[3]) && IsTimeField(words[4])) {
      first = 5;
    } else if (words.size() > 1 && words[0].size() > 1 && words[0][0] == '@') {
      first = 1;
    }
    // Only the word directly after sudo is tested, and the bound is checked again because sudo may
    // be the last word.
    if (first < words.size() && words[first] == "sudo") ++first;
    if (first < words.size() && IsProgramName(words[first])) return true;
    start = end + 1;
  }
  return false;
}

// What an example mark says. With none of the three flags set it announces an example, described
// by `example`; example.line holds the line of the mark for every kind, since the complaints about
// a waiting mark are placed there.
struct Comment {
  bool synopsis = false;
  bool output = false;  // the block is what the recipe before it prints
  bool errors = false;  // the block is what the example before it writes on standard error
  DocExample example;
};

// "example SYNTAX exit=CODE game=DIR match=DIR" or "synopsis".
bool ParseComment(const std::string& body, int line, Comment& comment, std::string& error) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < body.size()) {
    size_t begin = body.find_first_not_of(" \t", at);
    if (begin == std::string::npos) break;
    size_t end = body.find_first_of(" \t", begin);
    if (end == std::string::npos) end = body.size();
    words.push_back(body.substr(begin, end - begin));
    at = end;
  }
  // Reset and given its line before the kinds are told apart, so that the short marks, which
  // return early, carry a line number too.
  comment = Comment{};
  comment.example.line = line;
  if (words.size() == 1 && words[0] == "synopsis") {
    comment.synopsis = true;
    return true;
  }
  if (words.size() == 1 && words[0] == "output") {
    comment.output = true;
    return true;
  }
  if (words.size() == 1 && words[0] == "stderr") {
    comment.errors = true;
    return true;
  }
  // Three words are the least an example can have: the word itself, its syntax and the exit code,
  // which has no default.
  if (words.size() < 3 || words[0] != "example") {
    error = Where(line) + "a comment 'example SYNTAX exit=CODE ...' or 'synopsis' expected";
    return false;
  }
  if (words[1] == "sh") {
    comment.example.syntax = ExampleSyntax::kSh;
  } else if (words[1] == "cmd") {
    comment.example.syntax = ExampleSyntax::kCmd;
  } else if (words[1] == "crontab") {
    comment.example.syntax = ExampleSyntax::kCrontab;
  } else if (words[1] == "report") {
    comment.example.syntax = ExampleSyntax::kReport;
  } else {
    error = Where(line) + "unknown syntax '" + words[1] + "'";
    return false;
  }
  bool have_exit = false;
  for (size_t i = 2; i < words.size(); ++i) {
    // Without an '=' the position is npos: the key is then the whole word and the value empty, and
    // as each branch below wants a value, the word is refused.
    size_t equals = words[i].find('=');
    std::string key = words[i].substr(0, equals);
    std::string value = equals == std::string::npos ? "" : words[i].substr(equals + 1);
    // Digits only and at most three of them, so std::stoi cannot throw and the code lies in 0 to
    // 999. When a key is repeated, the last value counts.
    if (key == "exit" && !value.empty() &&
        value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 3) {
      comment.example.exit_code = std::stoi(value);
      have_exit = true;
    } else if (key == "game" && !value.empty()) {
      comment.example.game = value;
    } else if (key == "match" && !value.empty()) {
      comment.example.match = value;
    } else {
      error = Where(line) + "cannot read '" + words[i] + "'";
      return false;
    }
  }
  if (!have_exit) {
    error = Where(line) + "the example gives no exit code";
    return false;
  }
  return true;
}

// The comment of a Markdown or text line "<!-- ... -->", if it is one.
std::optional<std::string> HtmlComment(const std::string& line) {
  std::string trimmed = Trim(line);
  // Seven is the length of "<!--" and "-->" together; a shorter line such as "<!-->" would have
  // both ends share their dashes, and the length computed below would wrap around. The comment
  // must open and close on the same line.
  if (!StartsWith(trimmed, "<!--") || trimmed.size() < 7 ||
      trimmed.substr(trimmed.size() - 3) != "-->") {
    return std::nullopt;
  }
  // "<!-- output -->" has 15 characters, so 8 are taken from position 4: " output " with its
  // blanks, which the callers trim or split away.
  return trimmed.substr(4, trimmed.size() - 7);
}

// What is wrong where a comment still waits for its block: text came first,
// or another comment, or the end of the document.
constexpr const char* kTextBetween = "text between the comment and its block";
constexpr const char* kNoBlock = "the comment is not followed by its block";

// False, with `complaint` at the comment's line, while a comment waits for its
// block.
bool NothingPending(const std::optional<Comment>& pending, const char* complaint,
                    std::string& error) {
  if (!pending) return true;
  error = Where(pending->example.line) + complaint;
  return false;
}

// Whether a comment of the document is one of the marks of its examples.
bool IsExampleMark(const std::string& body) {
  // Anything that begins with "example" counts, so a misspelt mark reaches ParseComment and is
  // reported there rather than passed over as an ordinary comment. The other marks must match in
  // full.
  const std::string mark = Trim(body);
  return StartsWith(mark, "example") || mark == "synopsis" || mark == "output" || mark == "stderr";
}

// Takes the block that a comment introduced, or complains of a block that
// names the program without one.
bool TakeBlock(std::optional<Comment>& pending, int first_line,
               const std::vector<ExampleLine>& block, std::vector<DocExample>& examples,
               std::string& error) {
  // Looked up for every block, marked or not: an unmarked block must not run the program, while
  // the block of a shell example must.
  bool names_program = false;
  for (const ExampleLine& line : block) names_program = names_program || MentionsProgram(line.text);
  if (!pending) {
    if (names_program) {
      error = Where(first_line) + "a block runs the program without an example comment";
      return false;
    }
    return true;
  }
  // Output belongs to the example collected last, which must be a recipe that has no output yet.
  // Text may stand between the two, since only `examples` links them.
  if (pending->output) {
    if (examples.empty() || examples.back().syntax != ExampleSyntax::kReport ||
        examples.back().has_output) {
      error = Where(pending->example.line) + "an output block follows no recipe";
      return false;
    }
    examples.back().has_output = true;
    for (const ExampleLine& line : block) examples.back().output.push_back(line.text);
  } else if (pending->errors) {
    // The reverse of the case above: standard error is kept for shell examples and not for
    // recipes, and once for each.
    if (examples.empty() || examples.back().syntax == ExampleSyntax::kReport ||
        examples.back().has_errors) {
      error = Where(pending->example.line) + "a stderr block follows no example of the program";
      return false;
    }
    examples.back().has_errors = true;
    for (const ExampleLine& line : block) examples.back().errors.push_back(line.text);
  } else if (pending->example.syntax == ExampleSyntax::kReport) {
    // A recipe is stored without asking whether its block runs the program.
    pending->example.lines = block;
    examples.push_back(pending->example);
  } else if (!pending->synopsis) {
    // A synopsis block matches none of these branches: it may name the program, but it is dropped
    // and gives no example.
    if (!names_program) {
      error = Where(pending->example.line) + "the example's block does not run the program";
      return false;
    }
    pending->example.lines = block;
    examples.push_back(pending->example);
  }
  // Frees the place for the next mark. Without this the next text line or mark would be reported
  // as cutting this one off from its block.
  pending.reset();
  return true;
}

// Checks for a waiting mark before reading the new one, so two marks in a row are reported at the
// line of the first. `pending` is set only when the new mark could be read.
bool SetPending(std::optional<Comment>& pending, const std::string& body, int line,
                std::string& error) {
  if (!NothingPending(pending, kNoBlock, error)) return false;
  Comment comment;
  if (!ParseComment(body, line, comment, error)) return false;
  pending = comment;
  return true;
}

// Comments that are no example marks are skipped, even between a mark and its block, and so are
// blank lines. Any other line outside a fence counts as text.
bool ExtractMarkdown(const std::vector<std::string>& lines, std::vector<DocExample>& examples,
                     std::string& error) {
  std::optional<Comment> pending;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    if (std::optional<std::string> body = HtmlComment(line)) {
      if (IsExampleMark(*body) && !SetPending(pending, *body, number, error)) return false;
      continue;
    }
    // Fences are looked for on the trimmed line, so an indented fence opens a block as well; this
    // test has to come before the one for indented commands below.
    if (StartsWith(Trim(line), "```")) {
      std::vector<ExampleLine> block;
      size_t j = i + 1;
      while (j < lines.size() && !StartsWith(Trim(lines[j]), "```")) {
        block.push_back({static_cast<int>(j) + 1, lines[j]});
        ++j;
      }
      // `j` ran off the end without a closing fence. Taking the rest of the document as the block
      // would hide every mark in it.
      if (j == lines.size()) {
        error = Where(number) + "the block is not closed";
        return false;
      }
      if (!TakeBlock(pending, number, block, examples, error)) return false;
      // Goes on from the closing fence, which the loop's ++i then steps over; otherwise it would
      // be read as the opening of another block.
      i = j;
      continue;
    }
    if (Trim(line).empty()) continue;
    if (!NothingPending(pending, kTextBetween, error)) return false;
    // Indented lines are never collected as examples here, so a command in one would go untested;
    // it is an error instead.
    if (StartsWith(line, "    ") && MentionsProgram(line)) {
      error = Where(number) + "an indented block runs the program: use a fenced block";
      return false;
    }
  }
  return NothingPending(pending, kNoBlock, error);
}

// Blocks are runs of lines indented by four spaces. Unlike the other two scanners this one hands
// every one-line comment to SetPending, so a comment that is no example mark is an error.
bool ExtractText(const std::vector<std::string>& lines, std::vector<DocExample>& examples,
                 std::string& error) {
  std::optional<Comment> pending;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (std::optional<std::string> body = HtmlComment(lines[i])) {
      if (!SetPending(pending, *body, number, error)) return false;
      continue;
    }
    if (StartsWith(lines[i], "    ")) {
      std::vector<ExampleLine> block;
      size_t j = i;
      // A blank line without the four spaces ends the block. What follows it is a block of its
      // own, and needs its own mark if it runs the program.
      while (j < lines.size() && StartsWith(lines[j], "    ")) {
        block.push_back({static_cast<int>(j) + 1, lines[j].substr(4)});
        ++j;
      }
      if (!TakeBlock(pending, number, block, examples, error)) return false;
      // `j` is the first line after the block and still has to be looked at, so the index stops
      // one short and ++i lands on it: a block in entries 4 to 6 gives j = 7 and i = 6.
      i = j - 1;
      continue;
    }
    if (Trim(lines[i]).empty()) continue;
    if (!NothingPending(pending, kTextBetween, error)) return false;
  }
  return NothingPending(pending, kNoBlock, error);
}

// The text of a line of an .EX block as the page shows it.
bool UnescapeRoff(const std::string& line, int number, std::string& text, std::string& error) {
  text.clear();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    // For a backslash at the very end `rest` is empty, which is still a valid substr; no escape
    // matches it and the line is refused.
    std::string_view rest = std::string_view(line).substr(i + 1);
    if (StartsWith(rest, "-")) {
      text += '-';
      i += 1;
    } else if (StartsWith(rest, "e") || StartsWith(rest, "\\")) {
      text += '\\';
      i += 1;
    } else if (StartsWith(rest, "&")) {
      // "\&" prints nothing; it is used to keep a line that starts with a dot from being taken for
      // a request.
      i += 1;
    } else if (StartsWith(rest, "(aq")) {
      text += '\'';
      // Three characters after the backslash are skipped here and the backslash itself by ++i,
      // four in all for "\(aq".
      i += 3;
    } else if (StartsWith(rest, "(dq")) {
      text += '"';
      i += 3;
    } else if (StartsWith(rest, "(ti")) {
      text += '~';
      i += 3;
    } else {
      // Refused rather than copied, since the example would otherwise differ from what a reader of
      // the page sees.
      error = Where(number) + "an escape the test does not know: " + line.substr(i);
      return false;
    }
  }
  return true;
}

// A block runs from .EX to .EE. Its lines are stored unescaped but keep the line numbers of the
// source.
bool ExtractRoff(const std::vector<std::string>& lines, std::vector<DocExample>& examples,
                 std::string& error) {
  std::optional<Comment> pending;
  std::string section;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    // Three characters introduce a roff comment, a dot, a backslash and a double quote, and they
    // are cut off before the mark is read.
    if (StartsWith(line, ".\\\"")) {
      const std::string body = Trim(line.substr(3));
      if (IsExampleMark(body) && !SetPending(pending, body, number, error)) return false;
      continue;
    }
    // Remembered for the check on loose command lines at the end of the loop, which spares the
    // NAME and SYNOPSIS sections.
    if (StartsWith(line, ".SH")) section = Trim(line.substr(3));
    if (Trim(line) == ".EX") {
      std::vector<ExampleLine> block;
      size_t j = i + 1;
      for (; j < lines.size() && Trim(lines[j]) != ".EE"; ++j) {
        if (StartsWith(lines[j], ".\\\"")) continue;
        // roff takes a line that begins with a dot or an apostrophe as a request and does not
        // print it, so it cannot be a line of the example.
        if (StartsWith(lines[j], ".") || StartsWith(lines[j], "'")) {
          error = Where(static_cast<int>(j) + 1) + "a request inside an example";
          return false;
        }
        std::string text;
        if (!UnescapeRoff(lines[j], static_cast<int>(j) + 1, text, error)) return false;
        block.push_back({static_cast<int>(j) + 1, text});
      }
      if (j == lines.size()) {
        error = Where(number) + "the .EX block is not closed";
        return false;
      }
      if (!TakeBlock(pending, number, block, examples, error)) return false;
      i = j;
      continue;
    }
    if (StartsWith(line, ".")) continue;  // requests between a comment and its block
    if (Trim(line).empty()) continue;
    if (!NothingPending(pending, kTextBetween, error)) return false;
    if (section != "NAME" && section != "SYNOPSIS" && StartsWith(line, "skyhaul ")) {
      error = Where(number) + "a command line outside an .EX block";
      return false;
    }
  }
  return NothingPending(pending, kNoBlock, error);
}

// One token of a shell line: a word, or an operator such as "&&" or ">".
struct Token {
  // The word with its quotes and escapes already resolved; it may hold blanks or be empty.
  std::string text;
  bool is_operator = false;
  bool expands = false;  // holds an unquoted '?', '*', '[' or a '$'
};

// Splits one line as a POSIX shell would, without expanding anything: words that would be changed
// are only flagged. The messages carry no line number, as just the line's text is known here.
bool TokenizeSh(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // Reached only where a token would start. Inside a word '#' is an ordinary character, so "a#b"
    // stays whole.
    if (c == '#') break;  // a comment to the end of the line
    if (c == '&' || c == '|' || c == ';' || c == '<' || c == '>') {
      Token op{std::string(1, c), true, false};
      // Joins "&&", "||" and ">>" into one token; any other operator stands alone.
      if (i + 1 < line.size() && (c == '&' || c == '|' || c == '>') && line[i + 1] == c) {
        op.text += c;
      }
      i += op.text.size();
      tokens.push_back(op);
      continue;
    }
    Token word;
    // A word goes on through quoted and unquoted pieces until a blank or an operator outside
    // quotes: a"b c"'d' becomes the single word "ab cd". An empty pair of quotes still yields a
    // word.
    while (i < line.size()) {
      c = line[i];
      if (c == ' ' || c == '\t' || c == '&' || c == '|' || c == ';' || c == '<' || c == '>') break;
      if (c == '\'') {
        size_t close = line.find('\'', i + 1);
        if (close == std::string_view::npos) {
          error = "an unclosed quote";
          return false;
        }
        // Nothing is special between single quotes, so `expands` is left as it was.
        word.text += line.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (c == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
          // Within double quotes a backslash escapes only these four characters; before others it
          // stays in the text. An escaped '$' is added here and so does not set `expands`.
          if (line[i] == '\\' && i + 1 < line.size() &&
              std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) {
            word.text += line[i + 1];
            i += 2;
            continue;
          }
          // Double quotes stop file patterns but not variables or command substitution, hence the
          // shorter list than for unquoted text.
          if (line[i] == '$' || line[i] == '`') word.expands = true;
          word.text += line[i++];
        }
        if (i == line.size()) {
          error = "an unclosed quote";
          return false;
        }
        ++i;
      } else if (c == '\\') {
        // Each line is parsed alone, so a command that continues on the next line cannot be put
        // together.
        if (i + 1 == line.size()) {
          error = "a line continued on the next";
          return false;
        }
        word.text += line[i + 1];
        i += 2;
      } else {
        if (c == '?' || c == '*' || c == '[' || c == '$' || c == '`' || c == '~') {
          word.expands = true;
        }
        word.text += c;
        ++i;
      }
    }
    tokens.push_back(word);
  }
  return true;
}

// Follows cmd: only double quotes group, backslashes are plain characters, as paths need, and ';'
// separates nothing. '*' and '?' are not flagged, because cmd passes them on to the program.
bool TokenizeCmd(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  std::string trimmed = Trim(line);
  if (trimmed.empty() || StartsWith(trimmed, "::") || StartsWith(trimmed, "REM ") ||
      StartsWith(trimmed, "rem ")) {
    return true;
  }
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '&' || c == '|' || c == '<' || c == '>') {
      Token op{std::string(1, c), true, false};
      if (i + 1 < line.size() && (c == '&' || c == '|' || c == '>') && line[i + 1] == c) {
        op.text += c;
      }
      i += op.text.size();
      tokens.push_back(op);
      continue;
    }
    Token word;
    bool quoted = false;
    while (i < line.size()) {
      c = line[i];
      if (!quoted && (c == ' ' || c == '\t' || c == '&' || c == '|' || c == '<' || c == '>')) break;
      if (c == '"') {
        quoted = !quoted;
      } else {
        // Flagged inside quotes too, since cmd replaces %NAME% there as well.
        if (c == '%' || c == '^') word.expands = true;
        word.text += c;
      }
      ++i;
    }
    if (quoted) {
      error = "an unclosed quote";
      return false;
    }
    tokens.push_back(word);
  }
  return true;
}

// Strips the five time fields (or one @ word) of a crontab line.
bool CrontabCommand(std::string_view line, std::string& command, std::string& error) {
  std::string trimmed = Trim(line);
  command.clear();
  // Blank lines and comments succeed with an empty command, which later gives no tokens and no
  // steps.
  if (trimmed.empty() || trimmed[0] == '#') return true;
  // cron turns an unescaped '%' into a line end before the shell sees the command. The whole line
  // is searched, and an escaped one is refused too.
  if (trimmed.find('%') != std::string::npos) {
    error = "cron takes '%' for a line end";
    return false;
  }
  int fields = trimmed[0] == '@' ? 1 : 5;
  size_t at = 0;
  for (int f = 0; f < fields; ++f) {
    // Each round moves `at` from the start of one field to the start of the next. For "0 6 * * 1
    // run" five rounds end at position 10, where the command begins; with "@daily run" one round
    // is enough.
    at = trimmed.find_first_of(" \t", at);
    if (at == std::string::npos) {
      error = "a crontab line without a command";
      return false;
    }
    at = trimmed.find_first_not_of(" \t", at);
    if (at == std::string::npos) {
      error = "a crontab line without a command";
      return false;
    }
  }
  command = trimmed.substr(at);
  return true;
}

}  // namespace

// Both kinds of slash end a directory, whatever the shell. The bare name must match in case, while
// the name with .exe matches in any case, as Windows file names do.
bool IsProgramName(std::string_view word) {
  size_t slash = word.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? word : word.substr(slash + 1));
  if (base == "skyhaul") return true;  // "Skyhaul" begins a sentence, not a command
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base == "skyhaul.exe";
}

// `examples` is emptied first; after a failure it may still hold those found before the problem,
// so it is of use only when the result is true.
bool ExtractExamples(std::string_view text, DocFormat format, std::vector<DocExample>& examples,
                     std::string& error) {
  examples.clear();
  const std::vector<std::string> lines = ScreenLines(std::string(text));
  switch (format) {
    case DocFormat::kMarkdown: return ExtractMarkdown(lines, examples, error);
    case DocFormat::kRoff: return ExtractRoff(lines, examples, error);
    case DocFormat::kText: return ExtractText(lines, examples, error);
  }
  // Reached only for a format that no case names; `error` is then left untouched.
  return false;
}

// Every syntax other than crontab and sh is read by the cmd rules. After a failure `steps` may
// hold the commands that came before the bad one.
bool ParseExampleLine(std::string_view line, ExampleSyntax syntax, std::vector<ExampleStep>& steps,
                      std::string& error) {
  steps.clear();
  std::vector<Token> tokens;
  if (syntax == ExampleSyntax::kCrontab) {
    std::string command;
    if (!CrontabCommand(line, command, error)) return false;
    if (!TokenizeSh(command, tokens, error)) return false;
  } else if (syntax == ExampleSyntax::kSh) {
    if (!TokenizeSh(line, tokens, error)) return false;
  } else if (!TokenizeCmd(line, tokens, error)) {
    return false;
  }
  // Commands are separated by "&&", "||", ";", "|" (and "&" in cmd).
  std::vector<std::vector<Token>> commands(1);
  // Starts with one empty command and opens another at each separator. The conditions of "&&" and
  // "||" are not kept: the steps simply follow each other in the order written.
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (!token.is_operator) {
      commands.back().push_back(token);
      continue;
    }
    if (token.text == "<" || token.text == ">" || token.text == ">>") {
      // A separator or the end of the line directly after the redirection leaves no file name to
      // skip.
      if (i + 1 == tokens.size() || tokens[i + 1].is_operator) {
        error = "a redirection without a file";
        return false;
      }
      ++i;  // the redirection's file is no word of the command
      continue;
    }
    if (token.text == "&" && syntax != ExampleSyntax::kCmd) {
      error = "a command in the background";
      return false;
    }
    commands.emplace_back();
  }
  for (const std::vector<Token>& command : commands) {
    // Blank lines, comment lines and a separator at the end of a line leave empty commands, and
    // command[0] below needs at least one word.
    if (command.empty()) continue;
    const std::string& name = command[0].text;
    // The lower-case copy serves the comparisons here; IsProgramName gets the name as written,
    // since case matters to it.
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "cd") {
      size_t first = 1;
      // In cmd "cd /d DIR" changes the drive as well, so the directory is then word 2 instead of
      // word 1, and exactly one word must remain.
      if (syntax == ExampleSyntax::kCmd && command.size() > 1 && command[1].text == "/d") {
        first = 2;
      }
      if (command.size() != first + 1 || command[first].expands) {
        error = "cd takes one plain directory here";
        return false;
      }
      steps.push_back({ExampleStep::Kind::kChangeDirectory, {command[first].text}});
    } else if (IsProgramName(name)) {
      ExampleStep step{ExampleStep::Kind::kRunProgram, {}};
      for (const Token& word : command) {
        // The words are handed over as they stand, with no shell between, so one that a shell
        // would change would not reach the program as the reader's shell passes it. The name
        // itself, word 0, is checked too.
        if (word.expands) {
          error = "the shell would expand '" + word.text + "': quote it";
          return false;
        }
        step.words.push_back(word.text);
      }
      steps.push_back(step);
    } else if (lower == "skyhaul-make-game.exe" || lower == "skyhaul-make-game") {
      // It writes the sample game, which the test lays out as the example
      // says.
    } else if (lower != "echo" && lower != "cat" && lower != "@echo") {
      // echo and cat are accepted but give no step; any other command fails the line, so that an
      // example is not taken as tested when part of it was left out.
      error = "the test cannot run '" + name + "'";
      return false;
    }
  }
  return true;
}
