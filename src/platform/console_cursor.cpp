#include "platform/console_cursor.h"

std::string ConsoleCursor::Text(std::string_view text) {
  std::string out(text);
  if (text.empty()) return out;
  column_ = static_cast<int>((column_ + text.size()) % kColumns);
  // The screen wrapped after the last column: the cursor is on a new row.
  if (column_ == 0) out += line_end_;
  return out;
}

std::string ConsoleCursor::Line(std::string_view text) {
  std::string out(text);
  out += line_end_;
  column_ = 0;
  return out;
}

std::string ConsoleCursor::FreshLine() {
  if (column_ == 0) return {};
  column_ = 0;
  return line_end_;
}
