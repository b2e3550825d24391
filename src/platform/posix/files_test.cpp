/*
 * Checks the POSIX file system and the directory cache against real entries in scratch
 * directories, down to inode numbers, link counts and permissions. The larger tests are tables:
 * each row makes its own entry, the operation runs through a new NativeFileSystem, and the outcome
 * and what is left on disk are compared with the row. Rows about a user without rights run in a
 * child process that has become nobody and answers through its exit code. Rows that cannot be made
 * on this machine are gathered by name, and the test is marked as skipped only after the other
 * rows have been checked.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "native_platform.h"
#include "tests/support/child_process_posix.h"
#include "tests/support/directory_reads_posix.h"
#include "tests/support/entries_posix.h"
#include "tools/test_files.h"

namespace {

// The guard of every file system here: the process's own.
RewriteGuard& Guard() {
  // Made on the first call and kept until the process ends, so a file system may hold the
  // reference for as long as it lives.
  static NativeRewriteGuard guard;
  return guard;
}

// A view, not a copy: `text` must outlive its use. A literal passed in makes a temporary string
// that lasts to the end of the full expression, which is enough for a call such as Write(log,
// Bytes("line\r\n")).
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(PosixFileSystem, FindsFilesWhateverTheirCase) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Game1"));
  ASSERT_TRUE(WriteFileText(dir / "Game1/SHIP.HST", "abc"));
  ASSERT_TRUE(WriteFileText(dir / "Game1/SKYHAUL.LOG", "old"));
  NativeFileSystem files{Guard()};
  // The scratch path keeps its own slashes and only the tail is in DOS form, so both the
  // backslashes and the case of "game1" have to be resolved to reach Game1.
  std::string dos_dir = dir.path() + "\\game1\\";
  FileHandle ship = files.OpenExisting(dos_dir, "ship.hst", OpenMode::kRead).value;
  ASSERT_NE(ship, kNoFile);
  EXPECT_TRUE(files.Close(ship).ok());
  // The log replaces the file of its name in any case.
  FileHandle log = files.CreateText(dos_dir, "Skyhaul.log").value;
  ASSERT_NE(log, kNoFile);
  EXPECT_TRUE(files.Close(log).ok());
  // Empty, not "old": the earlier content is gone, and the log stands under the spelling it had
  // before. The next check shows that no second file was made in the spelling asked for.
  EXPECT_EQ(ReadFileText(dir / "Game1/SKYHAUL.LOG"), "");
  EXPECT_FALSE(FileExists(dir / "Game1/Skyhaul.log"));
}

// Runs `work` in a child process as the user nobody: its answer (0 to 99),
// or -1 where the child cannot become nobody (not root, no such user).
int AsNobody(const std::function<int()>& work) {
  // getpwnam returns storage that a later call may overwrite, so the two ids are copied out before
  // the child starts.
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || ::geteuid() != 0) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // Only the exit code comes back: whatever `work` stores in memory stays in the child. The
  // captured reference holds because this function waits for the child before it returns.
  const pid_t child = StartInChild([&work, uid, gid] {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups or group id. Without setgroups the child would keep root's supplementary groups and
    // the rights they give. 100 lies outside the answers of `work`, so it can only mean that the
    // change of user failed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return 100;
    return work();
  });
  if (child < 0) return -1;
  const ChildEnd end = WaitForChild(child);
  if (end.exit_code < 0) {
    ADD_FAILURE() << "the child run as nobody did not end by itself";
    return -1;
  }
  // An answer of 11 comes back as 11, while the 100 of a failed change of user becomes -1, which
  // callers take as a case that could not be made.
  return end.exit_code >= 100 ? -1 : end.exit_code;
}

TEST(PosixFileSystem, AGameFileIsARegularFileThatThisProcessMayWrite) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and get all they need
    // as arguments. False means that the entry could not be made here, which is not a failure of
    // the test.
    bool (*make)(const std::string& path, InodeFlags& flags);
    bool as_nobody;  // opened by the user nobody, who owns nothing here
    bool opens;
    // Where it does not open, why not, in either mode; and the system's
    // error for that, where there is one.
    FileProblem problem;
    // -1 where the error is not compared; ENOENT or EACCES where the system's own answer has to be
    // passed on.
    int error;
  };
  const Case cases[] = {
      {"a writable file", [](const std::string& p, InodeFlags&) { return WriteFileText(p, "abc"); },
       false, true, FileProblem::kNone, 0},
      {"a file only its owner may write",
       [](const std::string& p, InodeFlags&) {
         // An explicit chmod makes the mode independent of the umask the test runs under.
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0644) == 0;
       },
       false, true, FileProblem::kNone, 0},
      // It may be read, but not written, by this user.
      {"another user's file only its owner may write",
       [](const std::string& p, InodeFlags&) {
         // The same file as in the row before, but nobody falls under the last digit of 0644,
         // which is 4: read only. The owner still has a write bit, so the problem is kNotWritable
         // and not kReadOnly.
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0644) == 0;
       },
       true, false, FileProblem::kNotWritable, EACCES},
      {"a file anyone may write, of another user",
       [](const std::string& p, InodeFlags&) {
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0666) == 0;
       },
       true, true, FileProblem::kNone, 0},
      // Read-only for every user, root too, as the DOS attribute was.
      {"a file no one may write",
       [](const std::string& p, InodeFlags&) {
         // Root passes over the permission bits, so an open by root would succeed by itself. The
         // refusal has to come from looking at the mode, which is why no system error is expected.
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0444) == 0;
       },
       false, false, FileProblem::kReadOnly, -1},
      {"a file no one may write, of another user",
       [](const std::string& p, InodeFlags&) {
         // Both reasons hold here, a file without a write bit and a user who may not write it;
         // kReadOnly is the one to be reported.
         return WriteFileText(p, "abc") && ::chmod(p.c_str(), 0444) == 0;
       },
       true, false, FileProblem::kReadOnly, -1},
      {"an immutable file",
       [](const std::string& p, InodeFlags& f) {
         // The content goes in first, since an immutable file takes no write. Where the flag
         // cannot be set, the row counts as not made.
         return WriteFileText(p, "abc") && f.Set(p, FS_IMMUTABLE_FL);
       },
       false, false, FileProblem::kNotWritable, -1},
      // Only appending is allowed, and the save writes over the records.
      {"an append-only file",
       [](const std::string& p, InodeFlags& f) {
         return WriteFileText(p, "abc") && f.Set(p, FS_APPEND_FL);
       },
       false, false, FileProblem::kNotWritable, -1},
      {"a link to a writable file",
       [](const std::string& p, InodeFlags&) {
         return WriteFileText(p + ".target", "abc") &&
                ::symlink((p + ".target").c_str(), p.c_str()) == 0;
       },
       false, true, FileProblem::kNone, 0},
      {"a directory", [](const std::string& p, InodeFlags&) { return MakeDirectory(p); }, false,
       false, FileProblem::kNotRegular, -1},
      // It must not wait for a writer.
      {"a FIFO", [](const std::string& p, InodeFlags&) { return ::mkfifo(p.c_str(), 0666) == 0; },
       false, false, FileProblem::kNotRegular, -1},
      {"a socket", [](const std::string& p, InodeFlags&) { return MakeUnheardSocket(p); }, false,
       false, FileProblem::kNotRegular, -1},
      {"nothing", [](const std::string&, InodeFlags&) { return true; }, false, false,
       FileProblem::kMissing, ENOENT},
  };
  std::string not_made;
  for (const Case& c : cases) {
    // A row has one answer for both modes: a file that may not be written does not open for
    // reading either.
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
      SCOPED_TRACE(std::string(c.name) +
                   (mode == OpenMode::kRead ? ", for reading" : ", for reading and writing"));
      ScratchDir dir;
      // Another user needs search permission on the directory. Without it the rows run as nobody
      // would fail at the directory and say nothing about the file.
      ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
      // Declared after `dir`, so it is destroyed first, while the flagged entries still exist.
      InodeFlags flags;
      if (!c.make(dir / "ship.hst", flags)) {
        not_made += not_made.empty() ? c.name : std::string(", ") + c.name;
        continue;
      }
      // What the file holds, and whether writing through the handle works.
      struct Outcome {
        bool opened = false;
        // -1 stands for a read or write that failed or was never tried, which 0 bytes could not be
        // told from.
        int64_t read = -1;
        int64_t written = -1;
        Status failure;
      };
      // One closure for both ways of running, so that this process and the child that became
      // nobody take exactly the same steps.
      const auto open = [&dir, mode] {
        Outcome outcome;
        NativeFileSystem files{Guard()};
        const Result<FileHandle> opened = files.OpenExisting(dir.path() + "/", "ship.hst", mode);
        const FileHandle file = opened.value;
        outcome.opened = file != kNoFile;
        outcome.failure = opened.status;
        if (!outcome.opened) return outcome;
        uint8_t bytes[3] = {};
        const Result<size_t> read = files.Read(file, bytes);
        outcome.read = read.ok() ? static_cast<int64_t>(read.value) : -1;
        const std::string d = "d";
        // Offset 3 is the end of "abc", so the byte is added behind the content and the count is
        // 1. A refused seek or write gives -1.
        outcome.written = files.Seek(file, 3).ok() && files.Write(file, Bytes(d)).ok()
                              ? static_cast<int64_t>(d.size())
                              : -1;
        EXPECT_TRUE(files.Close(file).ok());
        return outcome;
      };
      if (c.as_nobody) {
        // 1 for opened, else 10 and the problem.
        const int opened = AsNobody([&open] {
          const Outcome outcome = open();
          // An exit code carries one small number. Starting the problems at 10 keeps them apart
          // from the 1 for opened, and the sum has to stay below 100, where AsNobody begins to
          // read failure.
          return outcome.opened ? 1 : 10 + static_cast<int>(outcome.failure.problem);
        });
        if (opened < 0) {
          not_made += not_made.empty() ? c.name : std::string(", ") + c.name;
          continue;
        }
        EXPECT_EQ(opened == 1, c.opens);
        if (!c.opens) {
          EXPECT_EQ(opened, 10 + static_cast<int>(c.problem));
        }
        // The byte counts do not fit through the exit code, so for nobody only the opening and its
        // problem are checked.
        continue;
      }
      const Outcome outcome = open();
      EXPECT_EQ(outcome.opened, c.opens);
      if (!outcome.opened) {
        EXPECT_EQ(outcome.failure.problem, c.problem);
        if (c.error >= 0) {
          EXPECT_EQ(outcome.failure.error, c.error);
        }
        // The failure names the file by its resolved path, not by the directory and name passed
        // in.
        EXPECT_EQ(outcome.failure.path, dir / "ship.hst");
        continue;
      }
      EXPECT_EQ(outcome.read, 3);
      // Opened for reading, it takes no write.
      EXPECT_EQ(outcome.written, mode == OpenMode::kReadWrite ? 1 : -1);
    }
  }
  // Comes last because it ends the test: by now the rows that could be made have been checked, and
  // their failures still count.
  if (!not_made.empty()) GTEST_SKIP() << "could not be made here (needs root): " << not_made;
}

// The defaults describe a path with nothing at it: inode 0 and no links.
struct EntryState {
  bool present = false;
  bool regular = false;
  nlink_t links = 0;
  ino_t inode = 0;
};

EntryState StateOf(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself and not at its target, so a log reached through a symbolic link
  // does not pass as a regular file.
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, S_ISREG(info.st_mode), info.st_nlink, info.st_ino};
}

TEST(PosixFileSystem, TheLogIsAFreshRegularFileOfItsOwn) {
  struct Case {
    const char* name;
    const char* entry;  // the name the log's place has in the directory
    // Makes that entry; "other" is a file beside it that must stay as it is.
    bool (*make)(const ScratchDir& dir, const std::string& entry);
    bool same_file;  // the entry is kept, not made anew
  };
  const Case cases[] = {
      {"no entry", "Skyhaul.log", [](const ScratchDir&, const std::string&) { return true; },
       false},
      {"an earlier log", "SKYHAUL.LOG",
       [](const ScratchDir&, const std::string& e) { return WriteFileText(e, "an earlier run"); },
       false},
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
         // Both names now share one inode with a link count of 2. Emptying the log in place would
         // empty "other" as well, so the entry has to be removed instead.
         return ::link((d / "other").c_str(), e.c_str()) == 0;
       },
       false},
      {"a dangling link", "Skyhaul.log",
       [](const ScratchDir& d, const std::string& e) {
         // The directory "elsewhere" exists but new.log does not, so creating a file through the
         // link would succeed and put the log there. The last check of the loop looks for that.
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
       [](const ScratchDir&, const std::string& e) { return MakeUnheardSocket(e); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(WriteFileText(dir / "other", "not a log"));
    ASSERT_TRUE(MakeDirectory(dir / "elsewhere"));
    const std::string entry = dir / c.entry;
    ASSERT_TRUE(c.make(dir, entry));
    // With no entry the inode here is 0, which differs from that of the new log, so same_file is
    // false for that row too.
    EntryState before = StateOf(entry);
    // Held open, the old entry keeps its inode number from a new file.
    int held = ::open(entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // With a reader, a FIFO opened for writing would take the log, not hang the test.
    struct stat target {};
    int reader = -1;
    // stat follows links, so this finds a FIFO that is the entry itself as well as one behind a
    // link. It fails for a missing entry and a dangling link, and no reader is opened then.
    if (::stat(entry.c_str(), &target) == 0 && S_ISFIFO(target.st_mode)) {
      // O_NONBLOCK lets the read end open at once although there is no writer yet.
      reader = ::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    NativeFileSystem files{Guard()};
    // The name asked for is the same in each row, whatever the case of the entry on disk.
    FileHandle log = files.CreateText(dir.path() + "\\", "Skyhaul.log").value;
    ASSERT_NE(log, kNoFile);
    EXPECT_TRUE(files.Write(log, Bytes("line\r\n")).ok());
    EXPECT_TRUE(files.Close(log).ok());
    // Closed only now that the new log exists: its inode number is settled, and freeing the old
    // one can no longer make the two equal. `held` is -1 where there was no entry.
    if (held >= 0) ::close(held);
    if (reader >= 0) ::close(reader);
    // Looked up under the old entry's spelling, so an earlier SKYHAUL.LOG has to be followed by a
    // log of that very name.
    EntryState after = StateOf(entry);
    EXPECT_EQ(after.links, 1U);
    EXPECT_EQ(after.inode == before.inode, c.same_file);
    EXPECT_EQ(ReadFileText(dir / "other"), "not a log");
    EXPECT_TRUE(after.regular);
    if (after.regular) {  // a FIFO would wait for a writer
      EXPECT_EQ(ReadFileText(entry), "line\r\n");
    }
    // For the hard link the count falls from 2 to 1, which shows that the log let go of the shared
    // inode.
    EXPECT_EQ(StateOf(dir / "other").links, 1U);
    EXPECT_FALSE(FileExists(dir / "elsewhere/new.log"));
  }
}

// An earlier log is removed and made anew with its permissions, whatever the
// umask; where it cannot be removed it is emptied where it stands.
TEST(PosixFileSystem, AnEarlierLogIsMadeAnewWithItsPermissions) {
  struct Case {
    const char* name;
    mode_t permissions;
    bool append_only_directory;  // entries may be added to it, none removed
    // True where the old file cannot be removed: it is emptied in place and so keeps its inode.
    bool same_file;
  };
  const Case cases[] = {
      {"a log only its owner may read", 0600, false, false},
      {"a log anyone may write", 0666, false, false},
      {"a log in a directory whose entries cannot be removed", 0640, true, true},
  };
  // A umask of 022 turns a requested 0666 into 0644, so the row with 0666 passes only if the
  // permissions are set apart from the creation. The umask belongs to the whole process and is put
  // back after the loop.
  const mode_t umask_before = ::umask(022);
  std::string not_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log_path = dir / "Skyhaul.log";
    // 39 bytes against the 6 of the new log: where the file is reused, a missing truncation would
    // leave the old tail and show in the content check.
    ASSERT_TRUE(WriteFileText(log_path, "an earlier run, longer than the new log"));
    ASSERT_EQ(::chmod(log_path.c_str(), c.permissions), 0);
    InodeFlags flags;
    if (c.append_only_directory && !flags.Set(dir.path(), FS_APPEND_FL)) {
      not_made += not_made.empty() ? c.name : std::string(", ") + c.name;
      continue;
    }
    const EntryState before = StateOf(log_path);
    // Held open, the old log keeps its inode number from a new file.
    const int held = ::open(log_path.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(held, 0);
    NativeFileSystem files{Guard()};
    FileHandle log = files.CreateText(dir.path() + "/", "Skyhaul.log").value;
    ASSERT_NE(log, kNoFile);
    EXPECT_TRUE(files.Write(log, Bytes("line\r\n")).ok());
    EXPECT_TRUE(files.Close(log).ok());
    ::close(held);
    const EntryState after = StateOf(log_path);
    EXPECT_EQ(after.inode == before.inode, c.same_file);
    EXPECT_EQ(after.links, 1U);
    struct stat info {};
    ASSERT_EQ(::stat(log_path.c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the set-id and sticky bits along with
    // the permissions.
    EXPECT_EQ(info.st_mode & 07777, c.permissions);
    EXPECT_EQ(ReadFileText(log_path), "line\r\n");
    // The log is the only entry left, so no temporary name or second spelling stays behind.
    EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"Skyhaul.log"});
  }
  ::umask(umask_before);
  if (!not_made.empty()) GTEST_SKIP() << "could not be made here (needs root): " << not_made;
}

// A directory in the log's place is neither removed nor replaced, and a missing directory is not
// made for the log's sake: both calls give kNoFile.
TEST(PosixFileSystem, ALogPlaceThatCannotBeMadeFreshFails) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Skyhaul.log"));
  NativeFileSystem files{Guard()};
  EXPECT_EQ(files.CreateText(dir.path() + "/", "Skyhaul.log").value, kNoFile);
  EXPECT_TRUE(StateOf(dir / "Skyhaul.log").present);
  EXPECT_EQ(files.CreateText(dir.path() + "/missing/", "Skyhaul.log").value, kNoFile);
}

// CanCreateText answers what CreateText then does, and leaves everything as
// it was; the answers are written out, and CreateText is tried after each.
TEST(PosixFileSystem, TellsWhetherTheLogCouldBeMadeWithoutMakingIt) {
  struct Case {
    const char* name;
    // Makes the match directory's contents; `dir` is the match directory.
    bool (*make)(const std::string& dir, InodeFlags& flags);
    bool as_nobody;     // asked by the user nobody
    // Joined to the match directory with a backslash, so "file/" asks for a log below match\file/,
    // where `file` is a regular file.
    const char* below;  // where the log goes, below the match directory
    bool can;
  };
  const Case cases[] = {
      {"no log yet", [](const std::string&, InodeFlags&) { return true; }, false, "", true},
      {"an earlier log in capitals",
       [](const std::string& d, InodeFlags&) { return WriteFileText(d + "/SKYHAUL.LOG", "old"); },
       false, "", true},
      {"a link to another file",
       [](const std::string& d, InodeFlags&) {
         return ::symlink((d + "/other").c_str(), (d + "/Skyhaul.log").c_str()) == 0;
       },
       false, "", true},
      {"a dangling link in lower case",
       [](const std::string& d, InodeFlags&) {
         return ::symlink("nowhere/new.log", (d + "/skyhaul.log").c_str()) == 0;
       },
       false, "", true},
      {"a hard link to another file",
       [](const std::string& d, InodeFlags&) {
         return ::link((d + "/other").c_str(), (d + "/Skyhaul.log").c_str()) == 0;
       },
       false, "", true},
      {"a FIFO",
       [](const std::string& d, InodeFlags&) {
         return ::mkfifo((d + "/Skyhaul.log").c_str(), 0666) == 0;
       },
       false, "", true},
      {"a directory",
       [](const std::string& d, InodeFlags&) { return MakeDirectory(d + "/Skyhaul.log"); }, false,
       "", false},
      {"a directory in capitals",
       [](const std::string& d, InodeFlags&) { return MakeDirectory(d + "/SKYHAUL.LOG"); }, false,
       "", false},
      {"no such directory", [](const std::string&, InodeFlags&) { return true; }, false, "missing/",
       false},
      {"a file where the directory should be",
       [](const std::string& d, InodeFlags&) { return WriteFileText(d + "/file", "x"); }, false,
       "file/", false},
      {"an immutable directory",
       [](const std::string& d, InodeFlags& f) { return f.Set(d, FS_IMMUTABLE_FL); }, false, "",
       false},
      // New entries may be made in it, but none removed.
      {"an append-only directory",
       [](const std::string& d, InodeFlags& f) { return f.Set(d, FS_APPEND_FL); }, false, "", true},
      {"a link in an append-only directory",
       [](const std::string& d, InodeFlags& f) {
         // The log's place is taken by a link that can be neither removed from this directory nor
         // used as a log, so the answer is no, unlike in the row before, where a new entry is
         // enough.
         return ::symlink("other", (d + "/Skyhaul.log").c_str()) == 0 && f.Set(d, FS_APPEND_FL);
       },
       false, "", false},
      {"an immutable log",
       [](const std::string& d, InodeFlags& f) {
         return WriteFileText(d + "/Skyhaul.log", "old") &&
                f.Set(d + "/Skyhaul.log", FS_IMMUTABLE_FL);
       },
       false, "", false},
      {"an append-only log",
       [](const std::string& d, InodeFlags& f) {
         // Emptying is no way out here, as an append-only file can be neither truncated nor
         // removed.
         return WriteFileText(d + "/Skyhaul.log", "old") && f.Set(d + "/Skyhaul.log", FS_APPEND_FL);
       },
       false, "", false},
      {"a directory this user may not write",
       [](const std::string& d, InodeFlags&) { return ::chmod(d.c_str(), 0555) == 0; }, true, "",
       false},
      // The earlier log is emptied where it stands.
      {"a log anyone may write in a directory this user may not write",
       [](const std::string& d, InodeFlags&) {
         return WriteFileText(d + "/Skyhaul.log", "old") &&
                ::chmod((d + "/Skyhaul.log").c_str(), 0666) == 0 && ::chmod(d.c_str(), 0555) == 0;
       },
       true, "", true},
      {"a FIFO in a directory this user may not write",
       [](const std::string& d, InodeFlags&) {
         // Nobody may open this FIFO but may not remove it from a 0755 directory of another owner,
         // and a FIFO cannot be emptied into a regular log.
         return ::mkfifo((d + "/Skyhaul.log").c_str(), 0666) == 0 && ::chmod(d.c_str(), 0755) == 0;
       },
       true, "", false},
      {"a log only its owner may write",
       [](const std::string& d, InodeFlags&) {
         // The directory is open to all and not sticky, so the system would let nobody remove the
         // entry. The answer is still no, because the earlier log itself may not be written by
         // this user.
         return WriteFileText(d + "/Skyhaul.log", "old") &&
                ::chmod((d + "/Skyhaul.log").c_str(), 0644) == 0 && ::chmod(d.c_str(), 0777) == 0;
       },
       true, "", false},
      {"another user's link in a sticky directory",
       [](const std::string& d, InodeFlags&) {
         // The sticky bit lets an entry be removed only by its owner, the directory's owner or
         // root, and nobody is none of them here.
         return ::symlink("other", (d + "/Skyhaul.log").c_str()) == 0 &&
                ::chmod(d.c_str(), 01777) == 0;
       },
       true, "", false},
      {"this user's own link in a sticky directory",
       [](const std::string& d, InodeFlags&) {
         const passwd* nobody = ::getpwnam("nobody");
         // lchown gives the link itself to nobody and leaves "other" alone. As its owner, nobody
         // may then remove it in spite of the sticky bit.
         return nobody != nullptr && ::symlink("other", (d + "/Skyhaul.log").c_str()) == 0 &&
                ::lchown((d + "/Skyhaul.log").c_str(), nobody->pw_uid, nobody->pw_gid) == 0 &&
                ::chmod(d.c_str(), 01777) == 0;
       },
       true, "", true},
  };
  std::string not_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    // A level of its own, so that a row can change the mode or flags of the match directory while
    // the scratch directory above it stays open to the child.
    const std::string match = root / "match";
    ASSERT_TRUE(MakeDirectory(match));
    ASSERT_TRUE(WriteFileText(match + "/other", "not a log"));
    InodeFlags flags;  // goes before the scratch directory does
    if (!c.make(match, flags)) {
      not_made += not_made.empty() ? c.name : std::string(", ") + c.name;
      continue;
    }
    // Taken after the row's entries are made and before the question is asked, so a difference
    // later can only come from CanCreateText.
    const std::string before = TreeState(match);
    const std::string dos_dir = match + "\\" + c.below;
    // Each 1 for yes, 0 for no, as a child's exit code can carry it.
    const auto ask = [&dos_dir] {
      NativeFileSystem files{Guard()};
      return files.CanCreateText(dos_dir, "Skyhaul.log").ok() ? 1 : 0;
    };
    const auto create = [&dos_dir] {
      NativeFileSystem files{Guard()};
      FileHandle log = files.CreateText(dos_dir, "Skyhaul.log").value;
      if (log == kNoFile) return 0;
      files.Close(log);
      return 1;
    };
    const int can = c.as_nobody ? AsNobody(ask) : ask();
    if (can < 0) {
      not_made += not_made.empty() ? c.name : std::string(", ") + c.name;
      continue;
    }
    EXPECT_EQ(can == 1, c.can);
    EXPECT_EQ(TreeState(match), before);
    EXPECT_EQ(ReadFileText(match + "/other"), "not a log");
    // Tried last, since it changes the directory. It runs as the same user as the question, or the
    // two answers could not be compared.
    const int created = c.as_nobody ? AsNobody(create) : create();
    EXPECT_EQ(created == 1, c.can) << "CreateText does otherwise";
  }
  if (!not_made.empty()) GTEST_SKIP() << "could not be made here (needs root): " << not_made;
}

// The steps of a whole run on its files, in their order: the lock, the log
// made afresh, ship.hst and hullspec.dat read (hullspec.dat from the game
// directory where the match directory has none), ship.hst replaced. A
// directory is read only to find a name not there as typed, and once.
TEST(PosixFileSystem, ADirectoryIsReadOnlyWhereANameIsMissingAndOnceARun) {
  struct Case {
    const char* name;
    const char* typed;     // below the scratch directory
    const char* log;       // an earlier log of that name; "" for none
    const char* ship;      // the name of ship.hst in the match directory
    bool hulls_in_parent;  // hullspec.dat in the game directory alone
    int listings;
  };
  // How the counts come about: "A" and "C" are found by trying "a" and "c", without a listing.
  // "MATCH" lower-cased is "match", which does not exist either, so its parent is listed once. In
  // the last row one listing of the match directory serves the log, ship.hst and the absent
  // hullspec.dat, and the parent is not listed because the name stands there as typed.
  const Case cases[] = {
      {"typed exactly, an earlier log", "a/b/c/d/e/Match", "Skyhaul.log", "ship.hst", false, 0},
      // Whether an earlier log has another case is seen only in a listing.
      {"typed exactly, no earlier log", "a/b/c/d/e/Match", "", "ship.hst", false, 1},
      // Names in capitals whose lower-cased forms exist need no listing.
      {"two levels typed in capitals", "A/b/C/d/e/Match", "Skyhaul.log", "ship.hst", false, 0},
      {"the match directory in capitals", "a/b/c/d/e/MATCH", "Skyhaul.log", "ship.hst", false, 1},
      {"the names in the match directory in capitals", "a/b/c/d/e/Match", "SKYHAUL.LOG", "SHIP.HST",
       true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string match = dir / "a/b/c/d/e/Match";
    std::string made = dir.path();
    for (const char* part : {"/a", "/b", "/c", "/d", "/e", "/Match"}) {
      made += part;
      ASSERT_TRUE(MakeDirectory(made));
    }
    ASSERT_TRUE(WriteFileText(match + "/" + c.ship, "old ships"));
    ASSERT_TRUE(
        WriteFileText((c.hulls_in_parent ? dir / "a/b/c/d/e" : match) + "/hullspec.dat", "hulls"));
    if (!std::string(c.log).empty()) {
      ASSERT_TRUE(WriteFileText(match + "/" + c.log, "old"));
    }
    const std::string typed = dir / c.typed;
    const std::string match_dir = typed + "/";
    // The game directory is the parent of the path as typed, with its slash: ".../e/Match" gives
    // ".../e/".
    const std::string game_dir = typed.substr(0, typed.rfind('/') + 1);

    // Watching starts only after the files are set up, so that only what the run itself lists is
    // counted.
    DirectoryReads reads(dir.path());
    ASSERT_TRUE(reads.Watching()) << "inotify is not at hand here";
    // A single file system serves the whole run, so what it learns from one listing can be used by
    // the later steps.
    NativeFileSystem files{Guard()};
    ASSERT_TRUE(files.LockGame(match_dir, "Skyhaul.lock").ok());
    const FileHandle log = files.CreateText(match_dir, "Skyhaul.log").value;
    ASSERT_NE(log, kNoFile);
    ASSERT_TRUE(files.Write(log, Bytes("the log\n")).ok());
    FileHandle ship = files.OpenExisting(match_dir, "ship.hst", OpenMode::kRead).value;
    ASSERT_NE(ship, kNoFile);
    ASSERT_TRUE(files.Close(ship).ok());
    FileHandle hulls = files.OpenExisting(match_dir, "hullspec.dat", OpenMode::kRead).value;
    // The match directory alone is searched: where it has no hullspec.dat the open fails, and
    // turning to the game directory is left to the caller.
    EXPECT_EQ(hulls == kNoFile, c.hulls_in_parent);
    if (hulls == kNoFile)
      hulls = files.OpenExisting(game_dir, "hullspec.dat", OpenMode::kRead).value;
    ASSERT_NE(hulls, kNoFile);
    ASSERT_TRUE(files.Close(hulls).ok());
    ship = files.OpenExisting(match_dir, "ship.hst", OpenMode::kReadWrite).value;
    ASSERT_NE(ship, kNoFile);
    // The replacement goes through its steps in order while ship.hst is open: leftovers removed,
    // new file created, written, finished, and only then committed over the old one.
    files.RemoveStaleReplacements(ship);
    const FileHandle replacement = files.CreateReplacement(ship);
    ASSERT_NE(replacement, kNoFile);
    ASSERT_TRUE(files.WriteReplacement(replacement, Bytes("new ships")).ok());
    ASSERT_TRUE(files.FinishReplacement(ship, replacement).ok());
    ASSERT_TRUE(files.CommitReplacement(ship, replacement).ok());
    ASSERT_TRUE(files.Close(log).ok());

    // Read under the name on disk, so SHIP.HST has to keep its capitals when it is replaced.
    EXPECT_EQ(ReadFileText(match + "/" + c.ship), "new ships");
    EXPECT_EQ(ReadFileText(match + "/" + (std::string(c.log).empty() ? "Skyhaul.log" : c.log)),
              "the log\n");
    EXPECT_EQ(reads.Count(), c.listings);
  }
}

TEST(DirectoryCache, ReadsEachDirectoryOnceWhateverPathLeadsThere) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Sub"));
  ASSERT_TRUE(WriteFileText(dir / "Sub/SHIP.HST", ""));
  DirectoryReads reads(dir.path());
  ASSERT_TRUE(reads.Watching()) << "inotify is not at hand here";
  DirectoryCache cache;
  const std::vector<std::string>* names = cache.Names(dir / "Sub/");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(FindIgnoringCase(*names, "ship.hst"), "SHIP.HST");
  // The same pointer, not just equal names: "." and ".." lead to the one stored list, and the
  // count below shows that nothing was read again.
  EXPECT_EQ(cache.Names(dir / "Sub/./"), names);
  EXPECT_EQ(cache.Names(dir / "Sub/../Sub/"), names);
  EXPECT_EQ(reads.Count(), 1);
  // No such file is made on disk, so the next check can find the name only in the cached list.
  cache.Added(dir / "Sub/", "Skyhaul.log");
  EXPECT_EQ(FindIgnoringCase(*cache.Names(dir / "Sub/"), "skyhaul.log"), "Skyhaul.log");
  EXPECT_EQ(cache.Names(dir / "Sub/SHIP.HST"), nullptr);
  EXPECT_EQ(cache.Names(dir / "missing/"), nullptr);
  // Asking for the names of a regular file or of a missing directory gives null and costs no
  // further listing.
  EXPECT_EQ(reads.Count(), 1);
  // Exists compares the case exactly, unlike FindIgnoringCase: SHIP.HST is there, ship.hst is not.
  EXPECT_TRUE(cache.Exists(dir / "Sub/SHIP.HST"));
  EXPECT_FALSE(cache.Exists(dir / "Sub/ship.hst"));
}

}  // namespace
