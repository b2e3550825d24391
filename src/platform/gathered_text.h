// Text gathered in memory for large writes: the screen's and the log's. An
// append checks for room once and copies; a std::string also checks and ends
// its text at each part, which for the many short lines of a run costs more
// than the copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class GatheredText {
 public:
  GatheredText() = default;
  GatheredText(const GatheredText&) = delete;
  GatheredText& operator=(const GatheredText&) = delete;

  // Room for `bytes` in all, taken now; none is touched until it is written.
  void Reserve(size_t bytes) {
    if (bytes > room_) Grow(bytes);
  }
  // `text`, then `end`: a line end, or nothing.
  void Append(std::string_view text, std::string_view end = {}) {
    const size_t size = size_ + text.size() + end.size();
    if (size == size_) return;
    if (size > room_) Grow(size);
    char* at = data_.get() + size_;
    std::memcpy(at, text.data(), text.size());
    at += text.size();
    // A line end is a byte or two: put in place, with no call or loop.
    switch (end.size()) {
      case 0: break;
      case 2: at[1] = end[1]; [[fallthrough]];
      case 1: at[0] = end[0]; break;
      default: std::memcpy(at, end.data(), end.size()); break;
    }
    size_ = size;
  }
  std::string_view View() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Forgets the text and keeps the room.
  void clear() { size_ = 0; }

 private:
  void Grow(size_t needed) {
    const size_t room = std::max(needed, room_ * 2);
    auto data = std::make_unique_for_overwrite<char[]>(room);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    room_ = room;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t room_ = 0;
};
