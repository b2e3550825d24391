#include "platform/console_cursor.h"

void ConsoleCursor::AddText(GatheredText& out, std::string_view text) {
  out.Append(text);
  if (text.empty()) return;
  column_ = static_cast<int>((column_ + text.size()) % kColumns);
  // The screen wrapped after the last column: the cursor is on a new row.
  if (column_ == 0) out.Append(line_end_);
}

void ConsoleCursor::AddFreshLine(GatheredText& out) {
  if (column_ == 0) return;
  column_ = 0;
  out.Append(line_end_);
}
