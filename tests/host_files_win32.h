// Files of the Windows tests named and held the way Windows does it: names
// in UTF-8 made UTF-16, attributes, and handles of the test's own that stand
// for another program's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// All that a pipe gives until its writers are gone.
inline std::string ReadPipeToEnd(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// A path as the tests write it ("C:\\dir/x") as Windows prints it.
inline std::string WindowsForm(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

inline bool SetAttributes(const std::string& path, DWORD attributes) {
  return ::SetFileAttributesW(Wide(path).c_str(), attributes) != 0;
}

// A file held open by the test as another program would hold it: with the
// sharing given, until the object goes or Release is called.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  void Release() {
    if (held()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// How a symbolic link could be made here.
enum class LinkKind {
  kNone,     // neither kind could be made
  kWindows,  // a reparse point of Windows' own
  kPosix,    // under Wine, a POSIX symbolic link, which Wine opens as what it leads to
};

// Whether the program runs under Wine.
bool UnderWine();

// Makes `link` a symbolic link to `target` (as written in the link, relative
// to its folder or absolute, with '\\'), a folder's link if `directory`: one
// of Windows' own where the system makes one, else, under Wine, a POSIX one.
// Wine's CreateSymbolicLinkW reports success and makes nothing, its
// FSCTL_SET_REPARSE_POINT is not supported, and mklink makes neither kind.
LinkKind MakeSymbolicLink(const std::string& link, const std::string& target, bool directory);

// A symbolic link of Windows' own alone, as MakeSymbolicLink makes one;
// false where the system makes none.
bool MakeWindowsLink(const std::string& link, const std::string& target, bool directory);

// Whether `link` is still a symbolic link to a file called `target_name`,
// rather than a file of its own.
bool IsLinkTo(const std::string& link, const std::string& target_name);

// Removes the POSIX symbolic links in and under `dir`, under Wine, which
// would remove what they lead to in their place.
void RemovePosixLinks(const std::string& dir);

// The system's own words for `error`, as FormatMessage gives them, without a
// line end or a final stop: what a line on standard error quotes.
std::string SystemWords(DWORD error);
