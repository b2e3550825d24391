// Scratch directories and whole-file helpers for the tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

bool FileExists(const std::string& path);
// The names in a directory, without "." and "..".
std::set<std::string> EntriesOf(const std::string& dir);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
bool WriteFileText(const std::string& path, const std::string& text);
bool MakeDirectory(const std::string& path);

// The lines of a text, each ended by LF, without their ends; a last line
// without its end is kept as it is.
std::vector<std::string> SplitLines(const std::string& text);

// The lines of a screen, each ended by LF (CR LF on Windows), without their
// ends; a last line without its end is kept as it is. The same for a document,
// which may have either end.
std::vector<std::string> ScreenLines(const std::string& screen);

// The lines of a log, each ended by CR LF; a last line without CR LF is kept
// with a marker "<no line end>" so that a test sees it.
std::vector<std::string> SplitLogLines(const std::string& text);
