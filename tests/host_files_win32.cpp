/*
 * Makes, recognises and removes symbolic links for tests that run on Windows or under Wine, and
 * words system errors. Link making tries Windows' own call first and falls back to a shell script
 * on the POSIX side. That side is reached through UnixPathOf, whose empty result on real Windows
 * ends each such attempt early. Scripts report back only through a mark file, which RunPosixScript
 * waits for and deletes.
 */
#include "tests/host_files_win32.h"

namespace {

// The POSIX path of a Windows path, as Wine maps it; empty elsewhere.
std::string UnixPathOf(const std::string& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  char* name = unix_name(Wide(path).c_str());
  if (name == nullptr) return {};
  // The name lies on the process heap and belongs to the caller, so it is copied before it is
  // freed.
  std::string unix_path(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix_path;
}

// Runs a POSIX program of the machine Wine runs on, as Wine starts one.
bool RunPosixProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = "\"" + program + "\"";
  for (const std::string& argument : arguments) command += " \"" + argument + "\"";
  // CreateProcessW may write to its command line, so it gets a buffer of our own rather than a
  // constant string.
  std::wstring wide = Wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(Wide(program).c_str(), wide.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // True means only that the program was started; its exit code is not known here.
  return true;
}

// Runs `script` with `sh -c` and `arguments` as $0, $1 and so on, and waits
// until it is done: Wine starts a POSIX program without a handle to wait on,
// so the script leaves the file `mark` (a Windows path) once it is.
bool RunPosixScript(const std::string& script, std::vector<std::string> arguments,
                    const std::string& mark) {
  const std::string unix_mark = UnixPathOf(mark);
  if (unix_mark.empty()) return false;
  // The && makes the mark appear only if the script succeeded. What follows the script text
  // becomes $0, $1 and so on.
  arguments.insert(arguments.begin(), {"-c", script + " && touch " + unix_mark});
  if (!RunPosixProgram("Z:\\bin\\sh", arguments)) return false;
  // Waits at most 100 times 100 ms, about ten seconds. A failed script is noticed only when that
  // time is up, as the mark then never comes and deleting it fails.
  for (int waited = 0;
       waited < 100 && ::GetFileAttributesW(Wide(mark).c_str()) == INVALID_FILE_ATTRIBUTES;
       ++waited) {
    ::Sleep(100);
  }
  return ::DeleteFileW(Wide(mark).c_str()) != 0;
}

// The last part of the path that `path` leads to, links followed; empty if it cannot be opened.
// Access 0 is enough to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be
// opened.
std::string FinalName(const std::string& path) {
  HANDLE file =
      ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = ::GetFinalPathNameByHandleW(file, buffer, MAX_PATH * 4, 0);
  ::CloseHandle(file);
  // When the buffer is too small, the call returns the size it needs instead of 0, so both cases
  // are failures.
  if (length == 0 || length >= MAX_PATH * 4) return {};
  const std::string final_path = Utf8(std::wstring(buffer, length));
  return final_path.substr(final_path.find_last_of('\\') + 1);
}

}  // namespace

void RemovePosixLinks(const std::string& dir) {
  const std::string unix_dir = UnixPathOf(WindowsForm(dir));
  if (!UnderWine() || unix_dir.empty()) return;
  RunPosixScript("find $0 -type l -delete", {unix_dir}, WindowsForm(dir) + "\\links.gone");
}

std::string SystemWords(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // An error without a system text becomes, for example, "error 12345".
  std::string words = length == 0 ? "error " + std::to_string(error) : Utf8(text);
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words;
}

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

bool MakeWindowsLink(const std::string& link, const std::string& target, bool directory) {
  const DWORD flags =
      (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags)) return false;
  // The attributes are those of the link itself, not of its target, so a link that leads nowhere
  // passes too.
  const DWORD attributes = ::GetFileAttributesW(Wide(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

LinkKind MakeSymbolicLink(const std::string& link, const std::string& target, bool directory) {
  if (MakeWindowsLink(link, target, directory)) return LinkKind::kWindows;
  const std::string unix_link = UnixPathOf(WindowsForm(link));
  if (unix_link.empty()) return LinkKind::kNone;
  std::string unix_target = target;
  for (char& c : unix_target) {
    if (c == '\\') c = '/';
  }
  // A relative target such as "..\a" only has its slashes turned, to "../a", and stays relative.
  // One with a drive letter needs Wine's own mapping of the drive.
  if (unix_target.size() >= 2 && unix_target[1] == ':') unix_target = UnixPathOf(target);
  if (!RunPosixScript("ln -s $0 $1", {unix_target, unix_link}, WindowsForm(link) + ".made")) {
    return LinkKind::kNone;
  }
  // Wine shows no sign of the link but what it leads to; one that leads
  // nowhere looks missing, yet takes no new file.
  if (::GetFileAttributesW(Wide(link).c_str()) != INVALID_FILE_ATTRIBUTES) return LinkKind::kPosix;
  HANDLE made =
      ::CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (made == INVALID_HANDLE_VALUE) {
    // Only ERROR_FILE_EXISTS shows that the name is taken by the link; any other error, such as a
    // missing folder, proves nothing. If the file could be created, there was no link, and the
    // file is removed again.
    return ::GetLastError() == ERROR_FILE_EXISTS ? LinkKind::kPosix : LinkKind::kNone;
  }
  ::CloseHandle(made);
  ::DeleteFileW(Wide(link).c_str());
  return LinkKind::kNone;
}

bool IsLinkTo(const std::string& link, const std::string& target_name) {
  const DWORD attributes = ::GetFileAttributesW(Wide(link).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      !UnderWine()) {
    return true;
  }
  // FinalName follows a link but gives a plain file its own name, so this tells them apart only if
  // the link and its target have different names, upper and lower case counting as equal.
  const std::string name = FinalName(link);
  return !name.empty() && ::CompareStringOrdinal(Wide(name).c_str(), -1, Wide(target_name).c_str(),
                                                 -1, TRUE) == CSTR_EQUAL;
}
