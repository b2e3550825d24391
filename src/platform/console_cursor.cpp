#include "platform/console_cursor.h"

void ConsoleCursor::AddText(std::string& out, std::string_view text) {
  out += text;
  if (text.empty()) return;
  column_ = static_cast<int>((column_ + text.size()) % kColumns);
  // The screen wrapped after the last column: the cursor is on a new row.
  if (column_ == 0) out += line_end_;
}

void ConsoleCursor::AddLine(std::string& out, std::string_view text) {
  out += text;
  // A byte or two, each put in place rather than appended as a string.
  for (const char c : line_end_) out.push_back(c);
  column_ = 0;
}

void ConsoleCursor::AddFreshLine(std::string& out) {
  if (column_ == 0) return;
  column_ = 0;
  out += line_end_;
}
