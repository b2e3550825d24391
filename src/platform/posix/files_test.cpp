#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "native_platform.h"
#include "tools/test_files.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

TEST(PosixFileSystem, FindsFilesWhateverTheirCase) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Game1"));
  ASSERT_TRUE(WriteFileText(dir / "Game1/SHIP.HST", "abc"));
  ASSERT_TRUE(WriteFileText(dir / "Game1/SKYHAUL.LOG", "old"));
  PosixFileSystem files;
  std::string dos_dir = dir.path() + "\\game1\\";
  FileHandle ship = files.OpenExisting(dos_dir, "ship.hst");
  ASSERT_NE(ship, kNoFile);
  EXPECT_TRUE(files.Close(ship));
  // The log replaces the file of its name in any case.
  FileHandle log = files.CreateText(dos_dir, "Skyhaul.log");
  ASSERT_NE(log, kNoFile);
  EXPECT_TRUE(files.Close(log));
  EXPECT_EQ(ReadFileText(dir / "Game1/SKYHAUL.LOG"), "");
  EXPECT_FALSE(FileExists(dir / "Game1/Skyhaul.log"));
}

TEST(PosixFileSystem, AGameFileIsARegularFileThatSomeoneMayWrite) {
  struct Case {
    const char* name;
    bool (*make)(const std::string& path);
    bool opens;
  };
  const Case cases[] = {
      {"a writable file", [](const std::string& p) { return WriteFileText(p, "abc"); }, true},
      {"a file only its owner may write",
       [](const std::string& p) {
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0644) == 0;
       },
       true},
      // Read-only for every user, root too, as the DOS attribute was.
      {"a file no one may write",
       [](const std::string& p) {
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0444) == 0;
       },
       false},
      {"a link to a writable file",
       [](const std::string& p) {
         return WriteFileText(p + ".target", "abc") &&
                ::symlink((p + ".target").c_str(), p.c_str()) == 0;
       },
       true},
      {"a directory", [](const std::string& p) { return MakeDirectory(p); }, false},
      // It must not wait for a writer.
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, false},
      {"a socket", [](const std::string& p) { return MakeSocket(p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(c.make(dir / "ship.hst"));
    PosixFileSystem files;
    FileHandle file = files.OpenExisting(dir.path() + "/", "ship.hst");
    EXPECT_EQ(file != kNoFile, c.opens);
    if (file == kNoFile) continue;
    // Only a file is read: a FIFO would wait for a writer.
    if (c.opens) {
      uint8_t bytes[3] = {};
      EXPECT_EQ(files.Read(file, bytes), 3);
    }
    EXPECT_TRUE(files.Close(file));
  }
}

struct EntryState {
  bool present = false;
  bool regular = false;
  nlink_t links = 0;
  ino_t inode = 0;
};

EntryState StateOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, S_ISREG(info.st_mode), info.st_nlink, info.st_ino};
}

TEST(PosixFileSystem, TheLogIsAFreshRegularFileOfItsOwn) {
  struct Case {
    const char* name;
    const char* entry;  // the name the log's place has in the directory
    // Makes that entry; "other" is a file beside it that must stay as it is.
    bool (*make)(const ScratchDir& dir, const std::string& entry);
    bool same_file;  // the entry is emptied and kept, not made anew
  };
  const Case cases[] = {
      {"no entry", "Skyhaul.log", [](const ScratchDir&, const std::string&) { return true; },
       false},
      {"an earlier log", "SKYHAUL.LOG",
       [](const ScratchDir&, const std::string& e) { return WriteFileText(e, "an earlier run"); },
       true},
      {"a link to another file", "Skyhaul.log",
       [](const ScratchDir& d, const std::string& e) {
         return ::symlink((d / "other").c_str(), e.c_str()) == 0;
       },
       false},
      {"a relative link to another file", "skyhaul.LOG",
       [](const ScratchDir&, const std::string& e) { return ::symlink("other", e.c_str()) == 0; },
       false},
      {"a hard link to another file", "Skyhaul.log",
       [](const ScratchDir& d, const std::string& e) {
         return ::link((d / "other").c_str(), e.c_str()) == 0;
       },
       false},
      {"a dangling link", "Skyhaul.log",
       [](const ScratchDir& d, const std::string& e) {
         return ::symlink((d / "elsewhere/new.log").c_str(), e.c_str()) == 0;
       },
       false},
      {"a link to a FIFO", "Skyhaul.log",
       [](const ScratchDir& d, const std::string& e) {
         return ::mkfifo((d / "fifo").c_str(), 0666) == 0 &&
                ::symlink((d / "fifo").c_str(), e.c_str()) == 0;
       },
       false},
      {"a FIFO", "SKYHAUL.LOG",
       [](const ScratchDir&, const std::string& e) { return ::mkfifo(e.c_str(), 0666) == 0; },
       false},
      {"a socket", "Skyhaul.log",
       [](const ScratchDir&, const std::string& e) { return MakeSocket(e); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(WriteFileText(dir / "other", "not a log"));
    ASSERT_TRUE(MakeDirectory(dir / "elsewhere"));
    const std::string entry = dir / c.entry;
    ASSERT_TRUE(c.make(dir, entry));
    EntryState before = StateOf(entry);
    // Held open, the old entry keeps its inode number from a new file.
    int held = ::open(entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // With a reader, a FIFO opened for writing would take the log, not hang the test.
    struct stat target {};
    int reader = -1;
    if (::stat(entry.c_str(), &target) == 0 && S_ISFIFO(target.st_mode)) {
      reader = ::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    PosixFileSystem files;
    FileHandle log = files.CreateText(dir.path() + "\\", "Skyhaul.log");
    ASSERT_NE(log, kNoFile);
    EXPECT_EQ(files.Write(log, Bytes("line\r\n")), 6);
    EXPECT_TRUE(files.Close(log));
    if (held >= 0) ::close(held);
    if (reader >= 0) ::close(reader);
    EntryState after = StateOf(entry);
    EXPECT_EQ(after.links, 1U);
    EXPECT_EQ(after.inode == before.inode, c.same_file);
    EXPECT_EQ(ReadFileText(dir / "other"), "not a log");
    EXPECT_TRUE(after.regular);
    if (after.regular) {  // a FIFO would wait for a writer
      EXPECT_EQ(ReadFileText(entry), "line\r\n");
    }
    EXPECT_EQ(StateOf(dir / "other").links, 1U);
    EXPECT_FALSE(FileExists(dir / "elsewhere/new.log"));
  }
}

TEST(PosixFileSystem, ALogPlaceThatCannotBeMadeFreshFails) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Skyhaul.log"));
  PosixFileSystem files;
  EXPECT_EQ(files.CreateText(dir.path() + "/", "Skyhaul.log"), kNoFile);
  EXPECT_TRUE(StateOf(dir / "Skyhaul.log").present);
  EXPECT_EQ(files.CreateText(dir.path() + "/missing/", "Skyhaul.log"), kNoFile);
}

TEST(DirectoryCache, ReadsEachDirectoryOnceWhateverPathLeadsThere) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Sub"));
  ASSERT_TRUE(WriteFileText(dir / "Sub/SHIP.HST", ""));
  DirectoryCache cache;
  const std::vector<std::string>* names = cache.Names(dir / "Sub/");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(FindIgnoringCase(*names, "ship.hst"), "SHIP.HST");
  EXPECT_EQ(cache.Names(dir / "Sub/./"), names);
  EXPECT_EQ(cache.Names(dir / "Sub/../Sub/"), names);
  EXPECT_EQ(cache.listings(), 1);
  cache.Added(dir / "Sub/", "Skyhaul.log");
  EXPECT_EQ(FindIgnoringCase(*cache.Names(dir / "Sub/"), "skyhaul.log"), "Skyhaul.log");
  EXPECT_EQ(cache.Names(dir / "Sub/SHIP.HST"), nullptr);
  EXPECT_EQ(cache.Names(dir / "missing/"), nullptr);
  EXPECT_EQ(cache.listings(), 1);
  EXPECT_TRUE(cache.Exists(dir / "Sub/SHIP.HST"));
  EXPECT_FALSE(cache.Exists(dir / "Sub/ship.hst"));
}

}  // namespace
