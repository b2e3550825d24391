/*
 * Converts names between UTF-8 and UTF-16, splits the command line, and puts paths and error texts
 * into the form the rest of the program uses. Strings are widened for the system's wide calls, and
 * the answers come back through Utf8Name. The functions that ask the system about a path return
 * the path they were given when it has no answer, so callers get no separate error. No state is
 * kept between calls.
 */
#include "names.h"

#include <windows.h>

#include "native_platform.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// The first call measures and the second fills. As the size is passed explicitly, no terminating
// zero is counted. An empty name returns early because the system call treats a size of 0 as an
// error.
std::wstring WideName(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// Measures and then fills, like WideName. The last two arguments must be null, since the system
// accepts no default character for UTF-8.
std::string Utf8Name(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::vector<std::string> SplitCommandLine(std::wstring_view line) {
  std::vector<std::string> parameters;
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t at = 0;
  // The program's own name: up to the closing quote, or the first blank.
  if (at < line.size() && line[at] == L'"') {
    // The search starts behind the opening quote. Without a closing one the whole line is the
    // program's name and there are no parameters.
    const size_t end = line.find(L'"', 1);
    at = end == std::wstring_view::npos ? line.size() : end + 1;
  }
  while (at < line.size() && !blank(line[at])) ++at;
  for (;;) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at == line.size()) break;
    std::wstring parameter;
    // Starts afresh for each parameter. A quote that is never closed makes the parameter run to
    // the end of the line, blanks included.
    bool quoted = false;
    for (; at < line.size() && (quoted || !blank(line[at])); ++at) {
      if (line[at] == L'"') {
        quoted = !quoted;
      } else {
        parameter += line[at];
      }
    }
    // Also reached with an empty string, so a typed "" counts as a parameter.
    parameters.push_back(Utf8Name(parameter));
  }
  return parameters;
}

std::vector<std::string> ProgramParameters(int /*argc*/, char** /*argv*/) {
  return SplitCommandLine(::GetCommandLineW());
}

std::string HostDirectory(std::string_view dos_dir) {
  std::string dir(dos_dir);
  if (dir.empty() || !IsSeparator(dir.back())) return dir;
  size_t end = dir.size() - 1;
  while (end > 0 && IsSeparator(dir[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(dir[start - 1]) && dir[start - 1] != ':') --start;
  size_t kept = end;
  while (kept > start && (dir[kept - 1] == ' ' || dir[kept - 1] == '.')) --kept;
  // A part of blanks and dots alone keeps them.
  if (kept == start) return dir;
  // Removes only what lies between the kept name and the separators. For "game1.\" end is 6 and
  // kept is 5, so one character goes and "game1\" is left.
  return dir.erase(kept, end - kept);
}

std::string FullPathOf(const std::string& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameW(WideName(path).c_str(), MAX_PATH * 4, full, nullptr);
  // A length of 0 is a failure. One that reaches the buffer's size is the size needed, and the
  // buffer then holds no usable path.
  if (length == 0 || length >= MAX_PATH * 4) return path;
  return Utf8Name(std::wstring_view(full, length));
}

namespace {

// Splits at backslashes and keeps empty parts, so joining them again gives the same path: "C:\a\"
// becomes "C:", "a" and "".
std::vector<std::wstring> PartsOf(const std::wstring& path) {
  std::vector<std::wstring> parts(1);
  for (wchar_t c : path) {
    if (c == L'\\') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

std::string LongPathOf(const std::string& path) {
  const std::wstring wide = WideName(path);
  std::wstring long_path(MAX_PATH * 4, L'\0');
  const DWORD length =
      ::GetLongPathNameW(wide.c_str(), long_path.data(), static_cast<DWORD>(long_path.size()));
  if (length == 0 || length >= long_path.size()) return path;
  long_path.resize(length);
  // A part that differs only in case stays as it was given.
  const std::vector<std::wstring> given = PartsOf(wide);
  const std::vector<std::wstring> found = PartsOf(long_path);
  // With different numbers of parts they cannot be matched up one to one, so the system's form is
  // taken whole.
  if (given.size() != found.size()) return Utf8Name(long_path);
  std::wstring kept;
  for (size_t i = 0; i < given.size(); ++i) {
    if (i > 0) kept += L'\\';
    // The comparison ignores case: "GAMES" found as "Games" stays "GAMES", while a short name
    // differs from its long form and is replaced by it.
    const bool same = ::CompareStringOrdinal(given[i].c_str(), static_cast<int>(given[i].size()),
                                             found[i].c_str(), static_cast<int>(found[i].size()),
                                             TRUE) == CSTR_EQUAL;
    kept += same ? given[i] : found[i];
  }
  return Utf8Name(kept);
}

bool HasStreamPart(std::string_view path) {
  // Only an ASCII letter before the colon makes a drive, so the colon in "1:x" still counts as
  // naming a stream.
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) path.remove_prefix(2);
  const size_t slash = path.find_last_of("\\/");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find(':') != std::string_view::npos;
}

std::string SystemReason(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the text and stores its address in the pointer, hence the cast and the
  // LocalFree below. Inserts are ignored because there are no arguments to fill them with.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code the system has no text for still gives something to print, such as "error 12345".
  std::string reason = length == 0 ? "error " + std::to_string(error) : Utf8Name(text);
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}
