// What stands at a name in a folder, seen without following a link, and its
// removal through a handle on that entry itself. A link of Windows' own (a
// symbolic link, a junction, a mount point) opens as itself and is removed as
// itself. A link that opens as what it leads to (a POSIX symbolic link as Wine
// shows it) is known by the final path of what opened; this system removes,
// renames and deletes-on-close such a link's target, so it is never touched.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Another program holds the file open in a way that keeps this step out.
inline bool InUse(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

inline bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

enum class EntryKind : uint8_t {
  kMissing,     // no entry of that name
  kFile,        // a regular file of its own name
  kDirectory,   // a folder that is no link
  kLink,        // a reparse point, opened as itself
  kHiddenLink,  // opened as another file: `leads_to` names it
  kUnopened,    // present, but it would not open; `error` says why
};

// The entry at a path, open (where it could be opened) for reading and
// writing its attributes and for deleting it, sharing everything, so that a
// run's own files and locks stay usable by their runs meanwhile.
class Entry {
 public:
  explicit Entry(const std::string& path);
  ~Entry() { Close(); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  EntryKind kind() const { return kind_; }
  DWORD error() const { return error_; }
  DWORD attributes() const { return attributes_; }
  DWORD links() const { return links_; }
  const std::string& leads_to() const { return leads_to_; }
  // The file's identity: its volume and its number there.
  uint64_t id() const { return id_; }
  DWORD volume() const { return volume_; }
  void Close();
  // Clears its read-only attribute.
  bool MakeWritable();
  // Removes the entry itself (a read-only file too): a file, a name of a file
  // with several, or a link of Windows' own; never a folder or a hidden link.
  bool Remove();

 private:
  std::string path_;
  EntryKind kind_ = EntryKind::kMissing;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool deletable_ = false;  // the handle was opened for deleting
  DWORD error_ = 0;
  DWORD attributes_ = 0;
  DWORD links_ = 0;
  uint64_t id_ = 0;
  DWORD volume_ = 0;
  std::string leads_to_;
};

// Whether `file`, opened by `path` with FILE_FLAG_OPEN_REPARSE_POINT, is the
// entry of that name itself: a link of Windows' own, or a file whose final
// path is that of its folder and its name. Where the system cannot tell the
// final paths, it is taken as itself; otherwise `leads_to` gets what it is.
bool OpenedItself(HANDLE file, const std::string& path, std::string* leads_to);

// The final path of an open file, links followed, in a form the API takes.
bool FinalPathOf(HANDLE file, std::string& path);
