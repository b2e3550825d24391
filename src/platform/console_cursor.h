// The cursor of an 80-column text screen, as the bytes that put text on a
// line-oriented output: a write that ends exactly at the last column moves the
// cursor to the next line by itself, so the output gets a line end there.
#pragma once

#include <string>
#include <string_view>

#include "platform/gathered_text.h"

class ConsoleCursor {
 public:
  static constexpr int kColumns = 80;

  // `line_end` is the platform's line end.
  explicit ConsoleCursor(std::string_view line_end = "\n") : line_end_(line_end) {}

  // Adds to the end of `out` the bytes for text written without a line end.
  void AddText(GatheredText& out, std::string_view text);
  // Adds the bytes for text followed by a line end; the step of every line
  // of a run, so made where it is called.
  void AddLine(GatheredText& out, std::string_view text) {
    out.Append(text, line_end_);
    column_ = 0;
  }
  // Adds the bytes that bring the cursor to column 1 of a fresh line.
  void AddFreshLine(GatheredText& out);

 private:
  std::string line_end_;
  int column_ = 0;  // 0-based; 0 is column 1
};
