#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "entries.h"
#include "names.h"
#include "native_platform.h"
#include "platform/patch_gathered.h"

namespace {

// What a new version for a stream gathers is kept in one piece of this size.
constexpr size_t kStreamRoom = size_t{4} * 1024 * 1024;

// The error OpenWaiting gives for a file it does not try, as one of that name
// in an earlier place is in use: none the system gives for an open.
constexpr DWORD kNotTriedError = ERROR_REQUEST_ABORTED;

constexpr DWORD kInUseWaitMilliseconds = kInUseWaitSeconds * 1000;
constexpr DWORD kInUsePollMilliseconds = 100;

// Set while no file is being rewritten in place. Ctrl-C, Ctrl-Break and the
// console closing are handled on a thread of their own: this handler holds
// that thread until the rewrite is over, then lets the usual handling end
// the process.
HANDLE g_no_rewrite = nullptr;

BOOL WINAPI WaitForTheRewrite(DWORD /*event*/) {
  ::WaitForSingleObject(g_no_rewrite, INFINITE);
  return FALSE;
}

// What keeps a file from serving, with the system's error where there is one.
struct Refusal {
  FileProblem problem = FileProblem::kNone;
  DWORD error = 0;
};

// Whether the open file may be written: it is no read-only file on no
// read-only volume. Asked of both opens, so that a system that lets some
// users write read-only files (Wine as root) finds the same file for loading
// and saving.
Refusal WhyNotWritable(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return {FileProblem::kSystem, ::GetLastError()};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {FileProblem::kNotRegular};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return {FileProblem::kReadOnly};
  DWORD volume = 0;
  // A system that cannot tell has no read-only volumes.
  if (::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &volume, nullptr, 0) &&
      (volume & FILE_READ_ONLY_VOLUME) != 0) {
    return {FileProblem::kNotWritable, ERROR_WRITE_PROTECT};
  }
  return {};
}

// Why the file at `path` could not be opened: what is there tells more than
// the refusal (a folder, a read-only file).
Refusal WhyNotOpened(const std::string& path, DWORD error) {
  if (IsMissing(error)) return {FileProblem::kMissing, error};
  if (error == kNotTriedError) return {FileProblem::kNotTried};
  if (InUse(error)) return {FileProblem::kInUse, error};
  const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {FileProblem::kNotRegular, error};
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {FileProblem::kReadOnly, error};
  }
  return {FileProblem::kSystem, error};
}

// What keeps a file from being made in a folder.
FileProblem CreationProblem(DWORD error) {
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) {
    return FileProblem::kNoDirectory;
  }
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
    return FileProblem::kDirectoryNotWritable;
  }
  return FileProblem::kSystem;
}

}  // namespace

std::string_view DocumentationPlace() { return "README.txt, beside skyhaul.exe"; }

std::string_view HostCommandExample() {
  return "  C:\\Skyhaul\\skyhaul.exe --strict --no-wait --break-free=4 --tow-cloaked\n"
         "          C:\\Games C:\\Games\\Game1";
}

std::string SystemErrorText(SystemError error) {
  const std::string reason = SystemReason(static_cast<unsigned long>(error));
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

std::string AbsoluteHostPath(const std::string& path) {
  return FullPathOf(path.empty() ? "." : path);
}

Status NativeFileState::RefusedAt(FileProblem problem, unsigned long error,
                                  const std::string& path) {
  return {problem, static_cast<SystemError>(error), AbsoluteHostPath(path)};
}

Status NativeFileState::LinkRefusedAt(const std::string& path, const std::string& leads_to) {
  return {FileProblem::kLinkElsewhere, 0, AbsoluteHostPath(path), leads_to};
}

Status NativeFileState::Failed(FileHandle file, unsigned long error) {
  OpenFile* open = Find(file);
  if (open == nullptr) return {FileProblem::kSystem, static_cast<SystemError>(error)};
  return {FileProblem::kSystem, static_cast<SystemError>(error),
          open->path == "-" ? std::string(kStandardOutputName) : AbsoluteHostPath(open->path)};
}

bool NativeFileSystem::DirectoryExists(std::string_view dos_dir) {
  const std::string dir = HostDirectory(dos_dir);
  const DWORD attributes = ::GetFileAttributesW(WideName(dir.empty() ? "." : dir).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string NativeFileSystem::DirectoryPath(std::string_view dos_dir) {
  if (!DirectoryExists(dos_dir)) return {};
  return AbsoluteHostPath(HostDirectory(dos_dir));
}

bool NativeFileSystem::IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) {
  if (!DirectoryExists(parent_dos) || !DirectoryExists(child_dos)) return false;
  // Full paths without the separators at their end (but a drive's root's),
  // compared as the system compares names.
  auto full = [](const std::string& path) {
    std::string text = AbsoluteHostPath(path);
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return WideName(text);
  };
  auto same = [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
  };
  const std::string child = HostDirectory(child_dos);
  const std::wstring parent = full(HostDirectory(parent_dos));
  return same(full((child.empty() ? std::string(".") : child) + "\\.."), parent) &&
         !same(full(child), parent);
}

bool NativeFileSystem::EntryExists(std::string_view host_path) {
  return ::GetFileAttributesW(WideName(std::string(host_path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

NativeFileSystem::~NativeFileSystem() {
  for (OpenFile& open : files_) {
    if (open.handle != nullptr) ::CloseHandle(open.handle);
  }
  if (game_lock_ != nullptr) ::CloseHandle(game_lock_);
}

void NativeFileState::Warn(const std::string& line) {
  if (diagnostics_ != nullptr) diagnostics_->WriteDiagnostic(line);
}

FileHandle NativeFileState::Register(void* handle, std::string path, std::string replaces) {
  OpenFile file;
  file.handle = handle;
  file.path = std::move(path);
  file.replaces = std::move(replaces);
  files_.push_back(std::move(file));
  return static_cast<FileHandle>(files_.size() - 1);
}

NativeFileState::OpenFile* NativeFileState::Find(FileHandle file) {
  if (file < 0 || static_cast<size_t>(file) >= files_.size()) return nullptr;
  return &files_[static_cast<size_t>(file)];
}

// A file that another program holds open is waited for; where it is still
// held, that file is given up for the rest of the run, in every place, so
// that the run never goes on to another file of that name.
void* NativeFileState::OpenWaiting(const std::string& path, const std::string& name,
                                   unsigned long access, unsigned long disposition,
                                   unsigned long flags) {
  if (in_use_.contains(name)) {
    // Each other place says what it holds: nothing, or a file not tried.
    const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
    ::SetLastError(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : kNotTriedError);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring wide = WideName(path);
  for (DWORD waited = 0;; waited += kInUsePollMilliseconds) {
    HANDLE file =
        ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || !InUse(::GetLastError())) return file;
    if (waited >= kInUseWaitMilliseconds) break;
    ::Sleep(kInUsePollMilliseconds);
  }
  in_use_.insert(name);
  Warn("skyhaul: " + name + ": " + FullPathOf(path) + ": in use by another program, still after " +
       std::to_string(kInUseWaitMilliseconds / 1000) + " seconds; no other place is tried");
  ::SetLastError(ERROR_SHARING_VIOLATION);
  return INVALID_HANDLE_VALUE;
}

Result<FileHandle> NativeFileSystem::OpenExisting(std::string_view dos_dir, std::string_view name,
                                                  OpenMode mode) {
  std::string path = HostDirectory(dos_dir) + std::string(name);
  // A directory does not open as a file. Other processes may read it
  // meanwhile, but not write it.
  const DWORD access = mode == OpenMode::kReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE file = OpenWaiting(path, std::string(name), access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    const Refusal refusal = WhyNotOpened(path, ::GetLastError());
    return Refuse(refusal.problem, refusal.error, path);
  }
  const Refusal refusal = WhyNotWritable(file);
  if (refusal.problem != FileProblem::kNone) {
    ::CloseHandle(file);
    return Refuse(refusal.problem, refusal.error, path);
  }
  return {Register(file, std::move(path)), {}};
}

Result<FileHandle> NativeFileSystem::CreateText(std::string_view dos_dir, std::string_view name) {
  std::string path = HostDirectory(dos_dir) + std::string(name);
  const std::wstring wide = WideName(path);
  // The log is a fresh file of its own: a link of either kind in its place is
  // removed, never followed, and a plain file of that one name emptied. A
  // link that would be removed only with what it leads to stays, and so does
  // everything it leads to.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Entry entry(path);
    switch (entry.kind()) {
      case EntryKind::kMissing: break;
      case EntryKind::kDirectory: return Refuse(FileProblem::kNotRegular, 0, path);
      case EntryKind::kHiddenLink: return RefuseLink(path, entry.leads_to());
      case EntryKind::kLink:
        if (!entry.Remove()) return Refuse(CreationProblem(entry.error()), entry.error(), path);
        break;
      case EntryKind::kFile:
        if (entry.links() != 1) {
          // One name of a file that has others: that name alone goes.
          if (!entry.Remove()) return Refuse(CreationProblem(entry.error()), entry.error(), path);
          break;
        }
        [[fallthrough]];
      case EntryKind::kUnopened: {
        // An earlier log, or an entry held by another program, waited for.
        entry.Close();
        HANDLE existing = OpenWaiting(path, std::string(name), GENERIC_WRITE, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
        if (existing == INVALID_HANDLE_VALUE) {
          const DWORD error = ::GetLastError();
          if (IsMissing(error)) continue;
          const DWORD attributes = ::GetFileAttributesW(wide.c_str());
          if (attributes != INVALID_FILE_ATTRIBUTES &&
              (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return Refuse(FileProblem::kReadOnly, error, path);
          }
          if (InUse(error)) return Refuse(FileProblem::kInUse, error, path);
          return Refuse(
              error == ERROR_ACCESS_DENIED ? FileProblem::kNotWritable : FileProblem::kSystem,
              error, path);
        }
        std::string leads_to;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool itself = OpenedItself(existing, path, &leads_to);
        if (itself && ::GetFileInformationByHandle(existing, &info) && info.nNumberOfLinks == 1 &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
                0) {
          if (::SetEndOfFile(existing)) return {Register(existing, std::move(path)), {}};
          const DWORD error = ::GetLastError();
          ::CloseHandle(existing);
          return Refuse(FileProblem::kSystem, error, path);
        }
        // It changed since it was looked at: looked at again.
        ::CloseHandle(existing);
        if (!itself) return RefuseLink(path, leads_to);
        continue;
      }
    }
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {Register(file, std::move(path)), {}};
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return Refuse(CreationProblem(error), error, path);
    }
  }
  // Present, yet neither to be opened nor made: a link that leads nowhere.
  return RefuseLink(path, "");
}

Result<FileHandle> NativeFileSystem::OpenToRead(std::string_view host_path) {
  std::string path(host_path);
  HANDLE file =
      ::CreateFileW(WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return Refuse(IsMissing(error) ? FileProblem::kMissing : FileProblem::kSystem, error, path);
  }
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return Refuse(FileProblem::kNotRegular, 0, path);
  }
  return {Register(file, std::move(path)), {}};
}

std::string NativeFileSystem::AbsolutePath(std::string_view host_path) {
  return AbsoluteHostPath(std::string(host_path));
}

std::string NativeFileSystem::FullPath(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr) return {};
  return LongPathOf(FullPathOf(open->path));
}

// Best effort, from the attributes alone: the directory is there, and the
// entry of that name is none that CreateText refuses, a directory or a
// read-only file.
Status NativeFileSystem::CanCreateText(std::string_view dos_dir, std::string_view name) {
  const std::string dir = HostDirectory(dos_dir);
  const std::string path = dir + std::string(name);
  const DWORD dir_attributes = ::GetFileAttributesW(WideName(dir.empty() ? "." : dir).c_str());
  if (dir_attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return RefusedAt(IsMissing(error) ? FileProblem::kNoDirectory : FileProblem::kSystem, error,
                     path);
  }
  if ((dir_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return RefusedAt(FileProblem::kNoDirectory, ERROR_DIRECTORY, path);
  }
  const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return RefusedAt(FileProblem::kSystem, error, path);
  }
  // A link is removed, whatever it leads to, where it can be removed alone.
  const Entry entry(path);
  if (entry.kind() == EntryKind::kHiddenLink) {
    return LinkRefusedAt(path, entry.leads_to());
  }
  if (entry.kind() == EntryKind::kLink) return {};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RefusedAt(FileProblem::kNotRegular, 0, path);
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return RefusedAt(FileProblem::kReadOnly, 0, path);
  }
  return {};
}

Status NativeFileSystem::Seek(FileHandle file, uint64_t offset) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return Failed(file, ERROR_INVALID_HANDLE);
  if (offset > static_cast<uint64_t>(LLONG_MAX)) return Failed(file, ERROR_NEGATIVE_SEEK);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (::SetFilePointerEx(open->handle, to, nullptr, FILE_BEGIN) != 0) return {};
  return Failed(file, ::GetLastError());
}

Result<size_t> NativeFileSystem::Read(FileHandle file, std::span<uint8_t> buffer) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return {0, Failed(file, ERROR_INVALID_HANDLE)};
  size_t done = 0;
  while (done < buffer.size()) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size() - done, 1 << 20));
    if (!::ReadFile(open->handle, buffer.data() + done, want, &got, nullptr)) {
      return {done, Failed(file, ::GetLastError())};
    }
    if (got == 0) break;
    done += got;
  }
  return {done, {}};
}

Status NativeFileSystem::Write(FileHandle file, std::span<const uint8_t> data) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return Failed(file, ERROR_INVALID_HANDLE);
  if (open->stream) {
    // Room for a report of the largest game at once: it grows without being
    // copied, and what it does not fill is never touched.
    if (open->gathered.empty()) open->gathered.reserve(kStreamRoom);
    open->gathered.append(reinterpret_cast<const char*>(data.data()), data.size());
    return {};
  }
  size_t done = 0;
  while (done < data.size()) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    const bool wrote = ::WriteFile(open->handle, data.data() + done, want, &put, nullptr) != 0;
    // A write that takes nothing is a full disk.
    if (!wrote || put == 0) return Failed(file, wrote ? ERROR_DISK_FULL : ::GetLastError());
    done += put;
  }
  return {};
}

bool NativeFileSystem::Gathers(FileHandle version) {
  const OpenFile* open = Find(version);
  return open != nullptr && open->stream;
}

Status NativeFileSystem::WriteWhole(FileHandle version, std::string text) {
  OpenFile* open = Find(version);
  if (open == nullptr || !open->stream || !open->gathered.empty()) {
    return Write(version, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  if (open->handle == nullptr) return Failed(version, ERROR_INVALID_HANDLE);
  open->gathered = std::move(text);
  return {};
}

Status NativeFileSystem::WriteAt(FileHandle file, uint64_t offset, std::span<const uint8_t> data) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return Failed(file, ERROR_INVALID_HANDLE);
  if (open->stream) {
    return PatchGathered(open->gathered, offset, data) ? Status{}
                                                       : Failed(file, ERROR_INVALID_PARAMETER);
  }
  for (size_t done = 0; done < data.size();) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    const bool wrote = ::WriteFile(open->handle, data.data() + done, want, &put, &at) != 0;
    if (!wrote || put == 0) return Failed(file, wrote ? ERROR_DISK_FULL : ::GetLastError());
    done += put;
  }
  // An overlapped write moves a synchronous handle's position: back to the end.
  LARGE_INTEGER end{};
  if (::SetFilePointerEx(open->handle, LARGE_INTEGER{}, &end, FILE_END) != 0) return {};
  return Failed(file, ::GetLastError());
}

Status NativeFileSystem::Sync(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return Failed(file, ERROR_INVALID_HANDLE);
  // A stream keeps nothing to flush until it is written.
  if (open->stream || ::FlushFileBuffers(open->handle) != 0) return {};
  return Failed(file, ::GetLastError());
}

// Windows writes a file back by itself; FlushFileBuffers waits for it.
void NativeFileSystem::StartWriteBack(FileHandle /*file*/) {}

Status NativeFileSystem::Close(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->handle == nullptr) return Failed(file, ERROR_INVALID_HANDLE);
  open->gathered = std::string();
  HANDLE handle = open->handle;
  open->handle = nullptr;
  if (::CloseHandle(handle) != 0) return {};
  return Failed(file, ::GetLastError());
}

// Holds may nest: the outermost begins and ends the wait.
void Win32RewriteGuard::BeginRewriteInPlace() {
  if (depth_++ > 0) return;
  if (g_no_rewrite == nullptr) g_no_rewrite = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
  if (g_no_rewrite == nullptr) return;
  ::ResetEvent(g_no_rewrite);
  ::SetConsoleCtrlHandler(WaitForTheRewrite, TRUE);
}

void Win32RewriteGuard::EndRewriteInPlace() {
  if (depth_ == 0 || --depth_ > 0) return;
  if (g_no_rewrite == nullptr) return;
  ::SetEvent(g_no_rewrite);
  ::SetConsoleCtrlHandler(WaitForTheRewrite, FALSE);
}
