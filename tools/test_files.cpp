/*
 * Gives tests directories of their own, reads and writes whole files, and cuts text into lines to
 * compare. A ScratchDir makes its directory when constructed and holds the path until its
 * destructor deletes the tree. The line splitters differ in which line end they accept and in how
 * they show a missing one.
 */
#include "tools/test_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("skyhaul-test-" + std::to_string(stamp) + "-" +
                                     std::to_string(counter++) + "-" + std::to_string(attempt));
    std::error_code error;
    // This is false for a directory that already exists, so the object never takes over, and later
    // deletes, one it did not make.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  std::abort();
}

std::set<std::string> EntriesOf(const std::string& dir) {
  std::set<std::string> names;
  std::error_code error;
  // A directory that cannot be opened gives an empty set, the same as an empty one.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Entries made read-only by a test must still go.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    // Runs before the iterator steps into a subdirectory, so one made unreadable can be entered.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // Looks at a link itself, so a link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no bytes, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

bool WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool MakeDirectory(const std::string& path) {
  std::error_code error;
  // Also false when the directory is already there.
  return fs::create_directory(path, error);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // With no LF left, start ends up past the size and the loop stops; "a\n" gives one line, not a
    // second empty one.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines = SplitLines(screen);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

std::vector<std::string> SplitLogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // A lone LF does not end a line here: "a\nb\r\n" stays one line with the LF inside.
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
