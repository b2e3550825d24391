#include <windows.h>

#include <algorithm>
#include <climits>

#include "native_platform.h"

namespace {

// Set while no file is being rewritten in place. Ctrl-C, Ctrl-Break and the
// console closing are handled on a thread of their own: this handler holds
// that thread until the rewrite is over, then lets the usual handling end
// the process.
HANDLE g_no_rewrite = nullptr;

BOOL WINAPI WaitForTheRewrite(DWORD /*event*/) {
  ::WaitForSingleObject(g_no_rewrite, INFINITE);
  return FALSE;
}

}  // namespace

Win32FileSystem::~Win32FileSystem() {
  for (OpenFile& open : files_) {
    if (open.handle != nullptr) ::CloseHandle(open.handle);
  }
  if (game_lock_ != nullptr) ::CloseHandle(game_lock_);
}

FileHandle Win32FileSystem::Register(void* handle, std::string path, std::string replaces) {
  OpenFile file;
  file.handle = handle;
  file.path = std::move(path);
  file.replaces = std::move(replaces);
  files_.push_back(std::move(file));
  return static_cast<FileHandle>(files_.size() - 1);
}

Win32FileSystem::OpenFile* Win32FileSystem::Find(FileHandle file) {
  if (file < 0 || static_cast<size_t>(file) >= files_.size()) return nullptr;
  return &files_[static_cast<size_t>(file)];
}

FileHandle Win32FileSystem::OpenExisting(std::string_view dos_dir, std::string_view name) {
  std::string path = std::string(dos_dir) + std::string(name);
  // A read-only file, or a directory, does not open for writing.
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNoFile;
  return Register(file, std::move(path));
}

FileHandle Win32FileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  std::string path = std::string(dos_dir) + std::string(name);
  // The log is a fresh file of its own: a link of either kind in its place is
  // removed, never followed, and a plain file of that one name emptied.
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory && !link) return kNoFile;
    if (!link) {
      HANDLE existing =
          ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (existing == INVALID_HANDLE_VALUE) return kNoFile;
      BY_HANDLE_FILE_INFORMATION info{};
      if (::GetFileInformationByHandle(existing, &info) && info.nNumberOfLinks == 1 &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        if (::SetEndOfFile(existing)) return Register(existing, std::move(path));
        ::CloseHandle(existing);
        return kNoFile;
      }
      ::CloseHandle(existing);
    }
    // Removing a link removes the link alone, whatever it leads to.
    if (!(directory ? ::RemoveDirectoryA(path.c_str()) : ::DeleteFileA(path.c_str()))) {
      return kNoFile;
    }
  }
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNoFile;
  return Register(file, std::move(path));
}

bool Win32FileSystem::Seek(FileHandle file, uint64_t offset) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr || offset > static_cast<uint64_t>(LLONG_MAX)) {
    return false;
  }
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(open->handle, to, nullptr, FILE_BEGIN) != 0;
}

int64_t Win32FileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return -1;
  size_t done = 0;
  while (done < buffer.size()) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size() - done, 1 << 20));
    if (!::ReadFile(open->handle, buffer.data() + done, want, &got, nullptr)) return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int64_t Win32FileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return -1;
  if (open->stream) {
    open->gathered.append(reinterpret_cast<const char*>(data.data()), data.size());
    return static_cast<int64_t>(data.size());
  }
  size_t done = 0;
  while (done < data.size()) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    if (!::WriteFile(open->handle, data.data() + done, want, &put, nullptr) || put == 0) {
      return done == 0 ? -1 : static_cast<int64_t>(done);
    }
    done += put;
  }
  return static_cast<int64_t>(done);
}

bool Win32FileSystem::Sync(FileHandle file) {
  OpenFile* open = Find(file);
  // A stream keeps nothing to flush until it is written.
  return open != nullptr && open->handle != nullptr &&
         (open->stream || ::FlushFileBuffers(open->handle) != 0);
}

bool Win32FileSystem::Close(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return false;
  open->gathered = std::string();
  HANDLE handle = open->handle;
  open->handle = nullptr;
  return ::CloseHandle(handle) != 0;
}

void Win32FileSystem::BeginRewriteInPlace() {
  if (g_no_rewrite == nullptr) g_no_rewrite = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
  if (g_no_rewrite == nullptr) return;
  ::ResetEvent(g_no_rewrite);
  ::SetConsoleCtrlHandler(WaitForTheRewrite, TRUE);
}

void Win32FileSystem::EndRewriteInPlace() {
  if (g_no_rewrite == nullptr) return;
  ::SetEvent(g_no_rewrite);
  ::SetConsoleCtrlHandler(WaitForTheRewrite, FALSE);
}
