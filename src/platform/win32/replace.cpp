// Replacing a file safely: a temporary file beside it, open without sharing
// while a run writes it, takes the new contents, reaches the disk and is
// moved over the old file. Because nobody can delete it while it is open,
// whatever of its name can be deleted is the remains of a run that was
// killed.
//
// Its name is the first of the temporary names (temporary_names.h) that no
// running process holds, so that those remains are found without listing the
// folder.
#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "entries.h"
#include "names.h"
#include "native_platform.h"
#include "platform/temporary_names.h"
#include "stream_write.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the temporary file number `number` (1 to kTemporaryNames)
// named after `name`, beside `target`.
std::string TemporaryPath(const std::string& target, const std::string& name, int number) {
  return DirectoryOf(target) + "\\" + TemporaryName(name, number);
}

// Deletes `path` if it is a file (a read-only one too) or a link of Windows'
// own that no running process holds open; never a folder, nor a link that
// would be removed only with what it leads to.
void RemoveIfStale(const std::string& path) {
  Entry entry(path);
  if (entry.kind() == EntryKind::kFile || entry.kind() == EntryKind::kLink) entry.Remove();
}

// A failure that belongs to the place: the file can still be written where
// it is.
FileProblem ProblemOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_WRITE_PROTECT:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FileProblem::kRefused;
    default: return FileProblem::kSystem;
  }
}

struct Security {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PSID owner = nullptr;
  PACL access = nullptr;
  ~Security() {
    if (descriptor != nullptr) ::LocalFree(descriptor);
  }
};

bool ReadSecurity(HANDLE file, Security& security) {
  return ::GetSecurityInfo(file, SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &security.owner,
                           nullptr, &security.access, nullptr,
                           &security.descriptor) == ERROR_SUCCESS;
}

bool SameEntries(PACL a, PACL b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (DWORD i = 0; i < a->AceCount; ++i) {
    void* first = nullptr;
    void* second = nullptr;
    if (!::GetAce(a, i, &first) || !::GetAce(b, i, &second)) return false;
    const auto* x = static_cast<const ACE_HEADER*>(first);
    const auto* y = static_cast<const ACE_HEADER*>(second);
    if (x->AceSize != y->AceSize || std::memcmp(x, y, x->AceSize) != 0) return false;
  }
  return true;
}

// Whether the new file beside the old one got what the old one has: the
// owner and the access list (the same where the old file's entries come
// from the directory, as they usually do), and no streams beside its data.
bool KeepsWhatTheFileIs(HANDLE original, HANDLE replacement) {
  Security old_file;
  Security new_file;
  // A file system without security gives none to keep.
  if (!ReadSecurity(original, old_file)) return true;
  if (!ReadSecurity(replacement, new_file)) return false;
  if ((old_file.owner == nullptr) != (new_file.owner == nullptr)) return false;
  if (old_file.owner != nullptr && !::EqualSid(old_file.owner, new_file.owner)) return false;
  SECURITY_DESCRIPTOR_CONTROL old_control = 0;
  SECURITY_DESCRIPTOR_CONTROL new_control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(old_file.descriptor, &old_control, &revision) ||
      !::GetSecurityDescriptorControl(new_file.descriptor, &new_control, &revision) ||
      (old_control & SE_DACL_PROTECTED) != (new_control & SE_DACL_PROTECTED)) {
    return false;
  }
  if (!SameEntries(old_file.access, new_file.access)) return false;
  alignas(8) char streams[4096];
  if (::GetFileInformationByHandleEx(original, FileStreamInfo, streams, sizeof streams)) {
    if (reinterpret_cast<const FILE_STREAM_INFO*>(streams)->NextEntryOffset != 0) return false;
  }
  return true;
}

constexpr DWORD kInUseWaitMilliseconds = kInUseWaitSeconds * 1000;
constexpr DWORD kInUsePollMilliseconds = 100;

}  // namespace

bool NativeFileState::IsGameLock(const Entry& entry) const {
  BY_HANDLE_FILE_INFORMATION info{};
  return game_lock_ != nullptr && ::GetFileInformationByHandle(game_lock_, &info) &&
         info.dwVolumeSerialNumber == entry.volume() &&
         ((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow) == entry.id();
}

Result<FileHandle> NativeFileState::CreateTemporaryBeside(const std::string& target,
                                                          const std::string& name,
                                                          unsigned long attributes) {
  for (int number = 1; number <= kTemporaryNames; ++number) {
    std::string temp = TemporaryPath(target, name, number);
    // A killed run's file of that name goes first; a running one's stays,
    // and so does one being deleted, and the next name is tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
      HANDLE file = ::CreateFileW(WideName(temp).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, attributes, nullptr);
      if (file != INVALID_HANDLE_VALUE) return {Register(file, std::move(temp), target), {}};
      const DWORD error = ::GetLastError();
      const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
      if (!taken || (number == kTemporaryNames && attempt == 1)) {
        FileProblem problem = FileProblem::kSystem;
        if (error == ERROR_PATH_NOT_FOUND) problem = FileProblem::kNoDirectory;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
          problem = FileProblem::kDirectoryNotWritable;
        }
        return Refuse(problem, error, temp);
      }
      RemoveIfStale(temp);
    }
  }
  return {kNoFile, {}};
}

FileHandle NativeFileSystem::CreateReplacement(FileHandle original) {
  OpenFile* open = Find(original);
  if (open == nullptr || open->handle == nullptr) return kNoFile;
  BY_HANDLE_FILE_INFORMATION info{};
  // A file with several names is changed for all of them only in place.
  if (!::GetFileInformationByHandle(open->handle, &info) || info.nNumberOfLinks != 1) {
    return kNoFile;
  }
  // The replacement goes beside the file itself, not beside a link to it.
  std::string target;
  if (!FinalPathOf(open->handle, target)) return kNoFile;
  const DWORD kept =
      info.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return CreateTemporaryBeside(target, BaseNameOf(target), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)
      .value;
}

namespace {

// The failure of a step of a replacement, as the place or the data caused it.
Status Replacing(Status failure, DWORD error) {
  failure.problem = ProblemOf(error);
  return failure;
}

}  // namespace

Status NativeFileSystem::WriteReplacement(FileHandle replacement, std::span<const uint8_t> data) {
  OpenFile* open = Find(replacement);
  if (open == nullptr || open->handle == nullptr) return Failed(replacement, ERROR_INVALID_HANDLE);
  size_t done = 0;
  while (done < data.size()) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    if (!::WriteFile(open->handle, data.data() + done, want, &put, nullptr)) {
      const DWORD error = ::GetLastError();
      return Replacing(Failed(replacement, error), error);
    }
    if (put == 0) return Failed(replacement, ERROR_DISK_FULL);
    done += put;
  }
  return {};
}

Status NativeFileSystem::FinishReplacement(FileHandle original, FileHandle replacement) {
  OpenFile* from = Find(original);
  OpenFile* to = Find(replacement);
  if (from == nullptr || from->handle == nullptr || to == nullptr || to->handle == nullptr) {
    return Failed(replacement, ERROR_INVALID_HANDLE);
  }
  if (!KeepsWhatTheFileIs(from->handle, to->handle)) {
    Status failure = Failed(replacement, ERROR_ACCESS_DENIED);
    failure.problem = FileProblem::kRefused;
    return failure;
  }
  if (!::FlushFileBuffers(to->handle)) {
    const DWORD error = ::GetLastError();
    return Replacing(Failed(replacement, error), error);
  }
  return {};
}

Status NativeFileState::WriteStream(FileHandle version) {
  OpenFile* open = Find(version);
  // Written whole at the moment a file would have been moved into place,
  // waiting on a stream only as long as it takes something.
  bool written = open->handle != nullptr;
  bool abandoned = false;
  Status failure;
  if (written) {
    DWORD error = 0;
    written = WriteWithPatience(open->handle, std::move(open->gathered), error, abandoned);
    open->gathered = std::string();
    if (!written) {
      failure = Failed(version, error);
      if (error == ERROR_TIMEOUT) failure.problem = FileProblem::kStalled;
    }
  } else {
    failure = Failed(version, ERROR_INVALID_HANDLE);
  }
  // Closing a handle whose write is still stuck would wait on that write:
  // it ends with the process.
  if (abandoned) open->handle = nullptr;
  if (open->handle == nullptr) return written ? Failed(version, ERROR_INVALID_HANDLE) : failure;
  HANDLE handle = open->handle;
  open->handle = nullptr;
  const bool closed = ::CloseHandle(handle) != 0;
  if (!written) return failure;
  return closed ? Status{} : Failed(version, ::GetLastError());
}

Status NativeFileSystem::CommitReplacement(FileHandle original, FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open != nullptr && open->stream) return WriteStream(replacement);
  if (open == nullptr || open->replaces.empty()) return Failed(replacement, ERROR_INVALID_HANDLE);
  if (open->handle != nullptr) {
    if (Status closed = Close(replacement); !closed.ok()) return closed;
  }
  // An open file cannot be replaced: the original is closed for the move and
  // opened again where the move fails.
  OpenFile* old = Find(original);
  if (old != nullptr && old->handle != nullptr) {
    ::CloseHandle(old->handle);
    old->handle = nullptr;
  }
  if (!::MoveFileExW(WideName(open->path).c_str(), WideName(open->replaces).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    const Status failure = Replacing(Failed(replacement, error), error);
    if (old == nullptr) return failure;
    HANDLE again =
        ::CreateFileW(WideName(old->path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The original is lost to the run: no longer a step to be refused.
    if (again == INVALID_HANDLE_VALUE) return Failed(replacement, error);
    old->handle = again;
    return failure;
  }
  open->path.clear();
  return {};
}

Status NativeFileSystem::CommitNewVersion(FileHandle version) {
  return CommitReplacement(kNoFile, version);
}

Status NativeFileSystem::CommitAsNewFile(FileHandle version, std::string_view host_path) {
  OpenFile* open = Find(version);
  // A stream is no file that could be replaced.
  if (open != nullptr && open->stream) return WriteStream(version);
  if (open == nullptr || open->path.empty()) return Failed(version, ERROR_INVALID_HANDLE);
  if (open->handle != nullptr) {
    if (Status closed = Close(version); !closed.ok()) return closed;
  }
  open->replaces = std::string(host_path);
  // Without MOVEFILE_REPLACE_EXISTING the move keeps whatever has the name.
  if (!::MoveFileExW(WideName(open->path).c_str(), WideName(open->replaces).c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    Status failure = Replacing(Failed(version, error), error);
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      failure.problem = FileProblem::kTaken;
    }
    return failure;
  }
  open->path.clear();
  return {};
}

void NativeFileSystem::DiscardReplacement(FileHandle replacement) {
  OpenFile* open = Find(replacement);
  if (open == nullptr) return;
  if (open->handle != nullptr) Close(replacement);
  if (!open->path.empty() && !open->stream) ::DeleteFileW(WideName(open->path).c_str());
  open->path.clear();
}

// A name Windows reads as a device (NUL, CON, COM1, with any extension or
// a colon, in any folder) is written through, as a stream is on other
// systems; everything that would refuse the move at the end refuses the new
// version now, before the game's files are touched.
Result<FileHandle> NativeFileSystem::CreateNewVersion(std::string_view host_path) {
  const std::string path(host_path);
  const std::wstring wide = WideName(path);
  if (FullPathOf(path).starts_with("\\\\.\\")) return OpenStream(path);
  // A file's stream cannot be moved into place.
  if (HasStreamPart(path)) return Refuse(FileProblem::kSystem, ERROR_INVALID_NAME, path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder of that name stays; Windows moves nothing over a read-only
    // file.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Refuse(FileProblem::kNotRegular, 0, path);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Refuse(FileProblem::kReadOnly, 0, path);
    // What opens as no file on a disk is written through.
    HANDLE there = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (there != INVALID_HANDLE_VALUE) {
      const DWORD type = ::GetFileType(there);
      ::CloseHandle(there);
      if (type != FILE_TYPE_DISK) return OpenStream(path);
    }
    // What would refuse the move over it is found now, before ship.hst is
    // touched: the game's lock, which this run holds, or a file that another
    // program holds without letting it go, waited for as a game file is.
    for (DWORD waited = 0;; waited += kInUsePollMilliseconds) {
      const Entry entry(path);
      if (entry.kind() == EntryKind::kFile && IsGameLock(entry)) {
        return Refuse(FileProblem::kGameLock, 0, path);
      }
      if (entry.kind() != EntryKind::kUnopened || !InUse(entry.error())) break;
      if (waited >= kInUseWaitMilliseconds) return Refuse(FileProblem::kInUse, entry.error(), path);
      ::Sleep(kInUsePollMilliseconds);
    }
  }
  return CreateTemporaryBeside(path, std::string(kNewVersionName), FILE_ATTRIBUTE_NORMAL);
}

// Opened now, for writing, so that a device that takes nothing fails the
// run before the save; Write gathers, CommitReplacement writes it all.
Result<FileHandle> NativeFileState::OpenStream(const std::string& path) {
  HANDLE device =
      ::CreateFileW(WideName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return Refuse(FileProblem::kSystem, ::GetLastError(), path);
  // A disk file reached by a device's name, or the console's input (CONIN$),
  // takes no report.
  DWORD events = 0;
  const DWORD type = ::GetFileType(device);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_UNKNOWN ||
      ::GetNumberOfConsoleInputEvents(device, &events)) {
    ::CloseHandle(device);
    return Refuse(FileProblem::kTakesNothing, 0, path);
  }
  FileHandle file = Register(device, path);
  Find(file)->stream = true;
  return {file, {}};
}

Result<FileHandle> NativeFileSystem::CreateStandardOutputVersion() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!StartedWithStandardOutput() || out == nullptr || out == INVALID_HANDLE_VALUE) {
    return {kNoFile,
            {FileProblem::kSystem, ERROR_INVALID_HANDLE, std::string(kStandardOutputName)}};
  }
  // A handle of its own, so that closing it leaves standard output open.
  HANDLE own = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), out, ::GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return {kNoFile,
            {FileProblem::kSystem, static_cast<SystemError>(::GetLastError()),
             std::string(kStandardOutputName)}};
  }
  FileHandle file = Register(own, "-");
  Find(file)->stream = true;
  return {file, {}};
}

void NativeFileSystem::RemoveStaleReplacements(FileHandle original) {
  OpenFile* open = Find(original);
  if (game_lock_ == nullptr || open == nullptr || open->handle == nullptr) return;
  std::string target;
  if (!FinalPathOf(open->handle, target)) return;
  for (int number = 1; number <= kTemporaryNames; ++number) {
    RemoveIfStale(TemporaryPath(target, BaseNameOf(target), number));
  }
}

namespace {

// A lock of a run is held open sharing everything, so that other runs find
// it locked; it goes when the last handle to it closes. It is only ever
// opened as itself: a link in its place is never opened through, as what a
// link opened that way leads to would be deleted with it.
HANDLE OpenLockFile(const std::wstring& path, DWORD disposition) {
  return ::CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsFile(HANDLE file, const Entry& entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(file, &info) &&
         ((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow) == entry.id() &&
         info.dwVolumeSerialNumber == entry.volume();
}

}  // namespace

// The lock is a hidden file in the match directory that goes when the last
// handle to it closes, however the process ends; its first byte is locked.
// Only a lock held by another run makes a run wait: a lock file left behind
// read-only (a copied or restored folder) is made writable and taken, a link
// of Windows' own in its place is removed and the lock made anew. What would
// cost a file to take (a link that this system opens only as what it leads
// to, a file that has other names) or cannot be had at all (a folder of that
// name) is left as it is, and the run goes on without the lock, as where no
// lock can be had. The lock's file held by another program, which no run
// does, is waited for as the game's files are, then ends the run.

Status NativeFileSystem::LockGame(std::string_view dos_dir, std::string_view name) {
  if (game_lock_ != nullptr) return {};
  const std::string path = HostDirectory(dos_dir) + std::string(name);
  const std::wstring wide = WideName(path);
  const auto without = [&](const std::string& why) {
    Warn("skyhaul: warning: " + FullPathOf(path) + ": " + why +
         "; the run goes on without the game's lock");
    return RefusedAt(FileProblem::kUnavailable, 0, path);
  };
  const Status no_folder = RefusedAt(FileProblem::kUnavailable, ERROR_PATH_NOT_FOUND, path);
  DWORD in_use_for = 0;
  Status in_use_failure;
  const auto in_use = [&](DWORD error) {
    if (in_use_for >= kInUseWaitMilliseconds) {
      in_use_failure = RefusedAt(FileProblem::kInUse, error, path);
      return true;
    }
    ::Sleep(kInUsePollMilliseconds);
    in_use_for += kInUsePollMilliseconds;
    return false;
  };
  HANDLE file = INVALID_HANDLE_VALUE;
  // A few rounds for what changes meanwhile: a lock made or deleted by a run
  // that starts or ends, a link removed.
  for (int round = 0; round < 20 && file == INVALID_HANDLE_VALUE; ++round) {
    Entry entry(path);
    switch (entry.kind()) {
      case EntryKind::kMissing: {
        // No such folder: the log says so.
        if (entry.error() == ERROR_PATH_NOT_FOUND) return no_folder;
        file = OpenLockFile(wide, CREATE_NEW);
        const DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE || error == ERROR_FILE_EXISTS ||
            error == ERROR_ALREADY_EXISTS) {
          break;
        }
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return no_folder;
        // One being deleted as its run ends refuses a new one for a moment.
        if (error == ERROR_ACCESS_DENIED && round < 10) {
          ::Sleep(20);
          break;
        }
        return without(SystemReason(error));
      }
      case EntryKind::kLink:
        if (!entry.Remove()) return without(SystemReason(entry.error()));
        break;
      case EntryKind::kHiddenLink:
        return without("a link to " + entry.leads_to() +
                       ", which this system cannot remove without removing what it leads to");
      case EntryKind::kDirectory: return without("present, but a folder");
      case EntryKind::kUnopened:
        if (InUse(entry.error())) {
          if (in_use(entry.error())) return in_use_failure;
          --round;
        } else if (entry.error() == ERROR_ACCESS_DENIED && round < 10) {
          ::Sleep(20);  // being deleted as its run ends
        } else {
          return without(SystemReason(entry.error()));
        }
        break;
      case EntryKind::kFile: {
        if (entry.links() != 1) {
          return without("a name of a file that has " + std::to_string(entry.links()) +
                         " names, which the lock never takes");
        }
        if ((entry.attributes() & FILE_ATTRIBUTE_READONLY) != 0 && !entry.MakeWritable()) {
          return without(SystemReason(entry.error()));
        }
        file = OpenLockFile(wide, OPEN_EXISTING);
        const DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE && !IsFile(file, entry)) {
          // Another file took its place meanwhile: looked at again.
          ::CloseHandle(file);
          file = INVALID_HANDLE_VALUE;
        } else if (file == INVALID_HANDLE_VALUE && InUse(error)) {
          if (in_use(error)) return in_use_failure;
          --round;
        } else if (file == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
          ::Sleep(20);  // being deleted as its run ends
        } else if (file == INVALID_HANDLE_VALUE && !IsMissing(error)) {
          return without(SystemReason(error));
        }
        break;
      }
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    // Present as a name, yet neither to be opened nor made anew.
    return without("a link that leads nowhere, which this system can neither open nor remove");
  }
  OVERLAPPED at{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    game_lock_ = file;
    return {};
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    return RefusedAt(FileProblem::kHeld, error, path);
  }
  return without(SystemReason(error));
}
