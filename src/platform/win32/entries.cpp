#include "entries.h"

#include "names.h"

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    // "c:name" lies in the current folder of that drive.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : std::string(".");
  }
  return path.substr(0, slash + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  const std::wstring x = WideName(a);
  const std::wstring y = WideName(b);
  return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

constexpr DWORD kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

HANDLE OpenItself(const std::string& path, DWORD access) {
  return ::CreateFileW(
      WideName(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool FinalPathOf(HANDLE file, std::string& path) {
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = ::GetFinalPathNameByHandleW(file, buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  path = Utf8Name(std::wstring_view(buffer, length));
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the forms every call takes.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
    path = "\\\\" + path.substr(8);
  } else if (path.rfind("\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return true;
}

bool OpenedItself(HANDLE file, const std::string& path, std::string* leads_to) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return true;
  }
  std::string final_path;
  if (!FinalPathOf(file, final_path)) return true;
  HANDLE parent = ::CreateFileW(WideName(ParentOf(path)).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (parent == INVALID_HANDLE_VALUE) return true;
  std::string folder;
  const bool known = FinalPathOf(parent, folder);
  ::CloseHandle(parent);
  if (!known) return true;
  const size_t slash = final_path.find_last_of('\\');
  const size_t name_at = path.find_last_of("\\/:");
  const std::string name = name_at == std::string::npos ? path : path.substr(name_at + 1);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (slash != std::string::npos && SameText(final_path.substr(0, slash), folder) &&
      SameText(final_path.substr(slash + 1), name)) {
    return true;
  }
  if (leads_to != nullptr) *leads_to = final_path;
  return false;
}

Entry::Entry(const std::string& path) : path_(path) {
  handle_ = OpenItself(path, kDeleteAccess);
  deletable_ = handle_ != INVALID_HANDLE_VALUE;
  // Where it may not be deleted (a read-only file), it may still be looked
  // at, and its attributes changed.
  for (DWORD access :
       {DWORD{FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES}, DWORD{FILE_READ_ATTRIBUTES}}) {
    if (handle_ != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) break;
    handle_ = OpenItself(path, access);
  }
  if (handle_ == INVALID_HANDLE_VALUE) {
    error_ = ::GetLastError();
    const bool missing = error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND;
    kind_ = missing ? EntryKind::kMissing : EntryKind::kUnopened;
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_, &info)) {
    error_ = ::GetLastError();
    kind_ = EntryKind::kUnopened;
    Close();
    return;
  }
  attributes_ = info.dwFileAttributes;
  links_ = info.nNumberOfLinks;
  id_ = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  volume_ = info.dwVolumeSerialNumber;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(handle_, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    kind_ = EntryKind::kLink;
  } else if (!OpenedItself(handle_, path, &leads_to_)) {
    kind_ = EntryKind::kHiddenLink;
  } else {
    kind_ =
        (attributes_ & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory : EntryKind::kFile;
  }
}

void Entry::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool Entry::MakeWritable() {
  if (handle_ == INVALID_HANDLE_VALUE || kind_ == EntryKind::kHiddenLink) {
    error_ = ERROR_ACCESS_DENIED;
    return false;
  }
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes_ & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) {
    error_ = ::GetLastError();
    return false;
  }
  attributes_ = basic.FileAttributes;
  return true;
}

bool Entry::Remove() {
  if (handle_ == INVALID_HANDLE_VALUE || (kind_ != EntryKind::kFile && kind_ != EntryKind::kLink)) {
    error_ = kind_ == EntryKind::kDirectory ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED;
    return false;
  }
  // Windows deletes no read-only file: the attribute goes first, and the
  // entry, the same file, is opened again to be deleted.
  if ((attributes_ & FILE_ATTRIBUTE_READONLY) != 0 && !MakeWritable()) return false;
  if (!deletable_) {
    HANDLE again = OpenItself(path_, kDeleteAccess);
    if (again == INVALID_HANDLE_VALUE) {
      error_ = ::GetLastError();
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(again, &info) || info.dwVolumeSerialNumber != volume_ ||
        ((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow) != id_) {
      ::CloseHandle(again);
      error_ = ERROR_ACCESS_DENIED;
      return false;
    }
    Close();
    handle_ = again;
    deletable_ = true;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    error_ = ::GetLastError();
    return false;
  }
  Close();
  kind_ = EntryKind::kMissing;
  return true;
}
