// The save of ship.hst in the places hosts keep their games: a sticky shared
// directory, a file mounted into a container, a nearly full disk, under a
// file-size limit, with an owner, access list or attribute of its own, and
// beside the remains of a run that was killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/own_mounts_posix.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"

namespace {

const std::set<std::string> kGameFiles = {"Skyhaul.log", "hullspec.dat", "ship.hst"};

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

RunOptions WithFileSizeLimit(RunOptions options, rlim_t bytes) {
  options.before_start = [bytes] {
    rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
  };
  return options;
}

TEST(Save, StickyDirectoryWithAnotherUsersShipFile) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give ship.hst to another user";
  struct Case {
    const char* name;
    bool may_give_away;  // the run may give its copy to ship.hst's owner; the rename is refused
  };
  for (const Case& c : {Case{"as nobody", false}, Case{"as nobody allowed to chown", true}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string game = dir / "shared";
    ASSERT_TRUE(MakeDirectory(game));
    ASSERT_EQ(::chmod(game.c_str(), 01777), 0);
    WriteGameInto(OverviewGame(), game);
    ASSERT_EQ(::chown((game + "/ship.hst").c_str(), 1, 1), 0);
    for (const char* name : {"/ship.hst", "/hullspec.dat"}) {
      ASSERT_EQ(::chmod((game + name).c_str(), 0666), 0);
    }
    const ino_t inode = StatOf(game + "/ship.hst").st_ino;

    RunOptions options = In(dir.path(), {game});
    options.unprivileged = true;
    options.may_give_away = c.may_give_away;
    RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(
        SameShipFile(ReadFileBytes(game + "/ship.hst"), ShipFileBytes(OverviewGameAfterRun())));
    struct stat info = StatOf(game + "/ship.hst");
    EXPECT_EQ(info.st_ino, inode);  // written in place
    EXPECT_EQ(info.st_uid, 1U);
    EXPECT_EQ(info.st_gid, 1U);
    EXPECT_EQ(info.st_mode & 07777, 0666U);
    EXPECT_EQ(EntriesOf(game), kGameFiles);
  }
}

TEST(Save, ShipFileMountedIntoTheGame) {
  if (std::string why = OwnMounts(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir;
  const std::string game = dir / "game";
  ASSERT_TRUE(MakeDirectory(game));
  WriteGameInto(OverviewGame(), game);
  const std::string volume = dir / "volume.hst";
  ASSERT_TRUE(WriteFileBytes(volume, ReadFileBytes(game + "/ship.hst")));
  ASSERT_TRUE(WriteFileText(game + "/ship.hst", "under the mount"));
  if (::mount(volume.c_str(), (game + "/ship.hst").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "mount --bind refused: " << strerror(errno);
  }
  {
    Mount mounted(game + "/ship.hst");
    RunResult result = RunSkyhaulBinary(In(game));
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(
        SameShipFile(ReadFileBytes(game + "/ship.hst"), ShipFileBytes(OverviewGameAfterRun())));
    EXPECT_EQ(EntriesOf(game), kGameFiles);
  }
  EXPECT_TRUE(SameShipFile(ReadFileBytes(volume), ShipFileBytes(OverviewGameAfterRun())));
  EXPECT_EQ(ReadFileText(game + "/ship.hst"), "under the mount");
}

TEST(Save, NearlyFullDisk) {
  if (std::string why = OwnMounts(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir;
  const std::string disk = dir / "disk";
  ASSERT_TRUE(MakeDirectory(disk));
  if (::mount("skyhaul-test", disk.c_str(), "tmpfs", 0, "size=512k") != 0) {
    GTEST_SKIP() << "no small tmpfs: " << strerror(errno);
  }
  Mount mounted(disk);
  WriteGameInto(OverviewGame(), disk);
  // Room for the log, none for a second copy of ship.hst.
  struct statvfs space {};
  ASSERT_EQ(::statvfs(disk.c_str(), &space), 0);
  const uint64_t free_bytes = uint64_t{space.f_bavail} * space.f_frsize;
  ASSERT_GT(free_bytes, 16384U);
  ASSERT_TRUE(WriteFileBytes(disk + "/filler", std::vector<uint8_t>(free_bytes - 16384, 1)));
  ASSERT_EQ(::statvfs(disk.c_str(), &space), 0);
  ASSERT_LT(uint64_t{space.f_bavail} * space.f_frsize, 53502U);

  RunResult result = RunSkyhaulBinary(In(disk));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(
      SameShipFile(ReadFileBytes(disk + "/ship.hst"), ShipFileBytes(OverviewGameAfterRun())));
  EXPECT_EQ(LogWithoutTime(disk + "/Skyhaul.log"), Join(kOpeningLine, kOverviewDecisions));
  std::set<std::string> entries = kGameFiles;
  entries.insert("filler");
  EXPECT_EQ(EntriesOf(disk), entries);
}

// Under `ulimit -f` the run is never killed: it writes in place where the
// limit leaves room for that, and otherwise ends with its error, ship.hst
// untouched.
TEST(Save, FileSizeLimit) {
  struct Case {
    const char* name;
    rlim_t limit;
    size_t tail;     // bytes after the records
    bool hard_link;  // ship.hst with a second name: only in place
    int exit_code;
  };
  const Case cases[] = {
      {"the copy does not fit, in place does", 60000, 20000, false, 0},
      {"too small for the records", 40000, 0, false, 12},
      {"too small for the records, written in place", 40000, 0, true, 12},
      {"too small for the log", 100, 0, false, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteGameInto(OverviewGame(), dir.path());
    std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    const std::vector<uint8_t> tail(c.tail, 0x5A);
    before.insert(before.end(), tail.begin(), tail.end());
    ASSERT_TRUE(WriteFileBytes(dir / "ship.hst", before));
    if (c.hard_link) {
      ASSERT_EQ(::link((dir / "ship.hst").c_str(), (dir / "other").c_str()), 0);
    }

    RunResult result = RunSkyhaulBinary(WithFileSizeLimit(In(dir.path()), c.limit));
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.screen;
    std::set<std::string> entries = kGameFiles;
    if (c.hard_link) entries.insert("other");
    EXPECT_EQ(EntriesOf(dir.path()), entries);
    std::vector<std::string> log = LogWithoutTime(dir / "Skyhaul.log");
    switch (c.exit_code) {
      case 0: {
        std::vector<uint8_t> expected = ShipFileBytes(OverviewGameAfterRun());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), expected));
        EXPECT_EQ(log, Join(kOpeningLine, kOverviewDecisions));
        break;
      }
      case 12:
        EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
        EXPECT_EQ(log, Join(Join(kOpeningLine, kOverviewDecisions),
                            {"", "Error writing to file 'ship.hst'.", "Program aborted!"}));
        break;
      default:
        EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
        EXPECT_NE(result.screen.find("\nError writing to file 'Skyhaul.log'.\nProgram aborted!\n"),
                  std::string::npos);
    }
  }
}

// An access list in the kernel's form: the owner may read and write, the
// user nobody may read, nobody else may do anything.
std::vector<char> ReadableByNobody() {
  std::vector<char> bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    bytes.push_back(static_cast<char>(tag & 0xFF));
    bytes.push_back(static_cast<char>(tag >> 8));
    bytes.push_back(static_cast<char>(permissions & 0xFF));
    bytes.push_back(static_cast<char>(permissions >> 8));
    put32(id);
  };
  constexpr uint32_t kNoId = 0xFFFFFFFF;
  put32(2);               // version
  entry(0x01, 6, kNoId);  // owner: rw
  entry(0x02, 4, 65534);  // user nobody: r
  entry(0x04, 0, kNoId);  // owning group: none
  entry(0x10, 4, kNoId);  // mask: r
  entry(0x20, 0, kNoId);  // others: none
  return bytes;
}

std::vector<char> Attribute(const std::string& path, const char* name) {
  ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
  if (size < 0) return {};
  std::vector<char> value(static_cast<size_t>(size));
  if (::getxattr(path.c_str(), name, value.data(), value.size()) != size) return {};
  return value;
}

TEST(Save, ReplacementKeepsOwnerAccessListAndAttributes) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give ship.hst to another user";
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  const std::string ship = dir / "ship.hst";
  const std::string note = "kept by the host";
  if (::setxattr(ship.c_str(), "user.skyhaul-note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no user attributes: " << strerror(errno);
  }
  const std::vector<char> acl = ReadableByNobody();
  ASSERT_EQ(::setxattr(ship.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
      << strerror(errno);
  ASSERT_EQ(::chown(ship.c_str(), 1, 1), 0);
  const struct stat before = StatOf(ship);
  ASSERT_EQ(before.st_mode & 07777, 0640U);

  RunResult result = RunSkyhaulBinary(In(dir.path()));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(SameShipFile(ReadFileBytes(ship), ShipFileBytes(OverviewGameAfterRun())));
  const struct stat after = StatOf(ship);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
  EXPECT_EQ(after.st_uid, 1U);
  EXPECT_EQ(after.st_gid, 1U);
  EXPECT_EQ(after.st_mode & 07777, 0640U);
  const std::vector<char> kept = Attribute(ship, "user.skyhaul-note");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), note);
  EXPECT_EQ(Attribute(ship, "system.posix_acl_access"), acl);
  EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
}

TEST(Save, ReplacementTakesNoAccessListTheShipFileLacks) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  // New files in the directory get an access list from it.
  const std::vector<char> acl = ReadableByNobody();
  if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no access lists here: " << strerror(errno);
  }
  ASSERT_EQ(::chmod((dir / "ship.hst").c_str(), 0600), 0);
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(Attribute(dir / "ship.hst", "system.posix_acl_access"), std::vector<char>{});
  EXPECT_EQ(StatOf(dir / "ship.hst").st_mode & 07777, 0600U);
}

TEST(Save, AnotherUsersShipFileKeepsItsOwner) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give ship.hst to another user";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  WriteGameInto(OverviewGame(), dir.path());
  ASSERT_EQ(::chown((dir / "ship.hst").c_str(), 0, 1), 0);  // root:daemon
  for (const char* name : {"ship.hst", "hullspec.dat"}) {
    ASSERT_EQ(::chmod((dir / name).c_str(), 0666), 0);
  }
  RunOptions options = In(dir.path());
  options.unprivileged = true;
  RunResult result = RunSkyhaulBinary(options);
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), ShipFileBytes(OverviewGameAfterRun())));
  const struct stat info = StatOf(dir / "ship.hst");
  EXPECT_EQ(info.st_uid, 0U);
  EXPECT_EQ(info.st_gid, 1U);
  EXPECT_EQ(info.st_mode & 07777, 0666U);
  std::set<std::string> entries = kGameFiles;
  entries.insert(".skyhaul-unprivileged");  // the program, copied where nobody may run it
  EXPECT_EQ(EntriesOf(dir.path()), entries);
}

// Whether ship.hst is replaced or, with a second name, rewritten in place.
TEST(Save, RemainsOfKilledRunsGo) {
  for (const bool second_name : {false, true}) {
    SCOPED_TRACE(second_name ? "ship.hst with a second name" : "ship.hst replaced");
    ScratchDir dir;
    WriteGameInto(OverviewGame(), dir.path());
    if (second_name) {
      ASSERT_EQ(::link((dir / "ship.hst").c_str(), (dir / "second-name").c_str()), 0);
    }
    const std::vector<std::string> stale = {".ship.hst.skyhaul-1", ".ship.hst.skyhaul-8"};
    const std::vector<std::string> kept = {".ship.hst.skyhaul-2",  // another run's, in use
                                           ".ship.hst.skyhaul-9", ".ship.hst.skyhaul-a1B2c3",
                                           "ship.hst.skyhaul-5", ".hullspec.dat.skyhaul-5"};
    for (const std::string& name : stale) ASSERT_TRUE(WriteFileText(dir / name, "left over"));
    for (const std::string& name : kept) ASSERT_TRUE(WriteFileText(dir / name, "not ours"));
    ASSERT_TRUE(MakeDirectory(dir / ".ship.hst.skyhaul-3"));
    ASSERT_EQ(::symlink("ship.hst", (dir / ".ship.hst.skyhaul-4").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / ".ship.hst.skyhaul-5").c_str(), 0600), 0);
    int held = ::open((dir / ".ship.hst.skyhaul-2").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    RunResult result = RunSkyhaulBinary(In(dir.path()));
    ::close(held);
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(
        SameShipFile(ReadFileBytes(dir / "ship.hst"), ShipFileBytes(OverviewGameAfterRun())));
    std::set<std::string> entries = kGameFiles;
    entries.insert(kept.begin(), kept.end());
    entries.insert({".ship.hst.skyhaul-3", ".ship.hst.skyhaul-4", ".ship.hst.skyhaul-5"});
    if (second_name) entries.insert("second-name");
    EXPECT_EQ(EntriesOf(dir.path()), entries);
    for (const std::string& name : kept) EXPECT_EQ(ReadFileText(dir / name), "not ours") << name;
  }
}

// A signal that ends the run while the new ship.hst is being written: the
// temporary file goes, ship.hst stays as it was, and the run ends by that
// signal. A long tail after the records keeps the copy going long enough.
TEST(Save, SignalDuringTheSaveLeavesNothingBehind) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    ScratchDir dir;
    WriteGameInto(OverviewGame(), dir.path());
    const std::vector<uint8_t> records = ReadFileBytes(dir / "ship.hst");
    constexpr off_t kSize = off_t{64} << 20;
    ASSERT_EQ(::truncate((dir / "ship.hst").c_str(), kSize), 0);  // sparse: quick to make
    StartedRun run = StartSkyhaulBinary(In(dir.path()));
    bool seen = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < give_up) {
      for (const std::string& name : EntriesOf(dir.path())) {
        if (name.rfind(".ship.hst.skyhaul-", 0) == 0) seen = true;
      }
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(seen) << "no temporary file appeared";
    ASSERT_EQ(::kill(run.pid, signal_number), 0);
    RunResult result = FinishSkyhaulBinary(run);
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
    EXPECT_EQ(StatOf(dir / "ship.hst").st_size, kSize);
    std::vector<uint8_t> now(records.size());
    int fd = ::open((dir / "ship.hst").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::read(fd, now.data(), now.size()), static_cast<ssize_t>(now.size()));
    ::close(fd);
    EXPECT_EQ(now, records);
  }
}

// A game whose run changes the first records of ship.hst and the last.
GameFixture ChangedAtBothEnds() {
  return GameOfTable(R"(
hull 15 2
#    NUMBER OWNER   X   Y WARP DX DY ENGINE HULL MISSION TOW FUEL
ship      1     1 500 500    5  0  0      5   15       7   2  100
ship      2     2 500 500    8 30 40      7   15       0   0  100
ship    499     1 900 900    5  0  0      5   15       7 500  100
ship    500     2 900 900    8 30 40      7   15       0   0  100
)");
}

// ship.hst as a plain run of `game` leaves it; it differs from the game's own
// in its last record.
std::vector<uint8_t> ShipFileAfterARun(const GameFixture& game) {
  ScratchDir reference;
  WriteGameInto(game, reference.path());
  const std::vector<uint8_t> old_bytes = ReadFileBytes(reference / "ship.hst");
  EXPECT_EQ(RunSkyhaulBinary(In(reference.path())).exit_code, 0);
  std::vector<uint8_t> new_bytes = ReadFileBytes(reference / "ship.hst");
  EXPECT_EQ(new_bytes.size(), old_bytes.size());
  EXPECT_NE(std::vector<uint8_t>(new_bytes.end() - 107, new_bytes.end()),
            std::vector<uint8_t>(old_bytes.end() - 107, old_bytes.end()));
  return new_bytes;
}

// The tracer for the runs below: it sends `signal` as the run starts its
// first write to ship.hst in `dir` (the records' write when the file is
// rewritten in place), and writes what the run does with that file to
// `trace`.
std::vector<std::string> SignalAtTheRecordsWrite(const std::string& dir, const char* signal,
                                                 const std::string& trace) {
  return {"/usr/bin/strace",
          "-D",
          "-q",
          "-o",
          trace,
          "-P",
          dir + "/ship.hst",
          "-e",
          "trace=write,fsync,close",
          "-e",
          "inject=write:signal=" + std::string(signal) + ":when=1"};
}

// The first word of each line of a trace by SignalAtTheRecordsWrite (a call's
// name, or "---" and a signal's name) once the traced run has ended.
std::vector<std::string> EventsOfTrace(const std::string& trace) {
  std::string text;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (text.find("+++ ") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    text = FileExists(trace) ? ReadFileText(trace) : std::string();
  }
  std::vector<std::string> events;
  for (const std::string& line : SplitLines(text)) {
    const size_t end = line.rfind("--- ", 0) == 0 ? line.find(' ', 4) : line.find('(');
    if (!line.empty() && line[0] != '+') events.push_back(line.substr(0, end));
  }
  return events;
}

// A signal that comes as ship.hst is rewritten in place (it has a second
// name) waits until the records are written, flushed and the file closed:
// the run then ends by it, with every record new.
TEST(Save, ASignalWaitsForTheRewriteInPlaceToEnd) {
  if (!CanTrace()) GTEST_SKIP() << "needs strace, and permission to trace a process";
  const GameFixture game = ChangedAtBothEnds();
  const std::vector<uint8_t> new_bytes = ShipFileAfterARun(game);

  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
  for (const auto& signal : signals) {
    SCOPED_TRACE(signal.name);
    ScratchDir dir;
    ScratchDir traces;
    WriteGameInto(game, dir.path());
    ASSERT_EQ(::link((dir / "ship.hst").c_str(), (dir / "second-name").c_str()), 0);
    RunOptions options = In(dir.path());
    options.run_under = SignalAtTheRecordsWrite(dir.path(), signal.name, traces / "trace");
    options.before_start = NoLeakCheckWhileTraced;
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.signal, signal.number);
    EXPECT_TRUE(ReadFileBytes(dir / "ship.hst") == new_bytes) << "ship.hst is half rewritten";
    // From the records' write on (the load opened and closed the file before).
    const std::vector<std::string> events = EventsOfTrace(traces / "trace");
    const auto write = std::find(events.begin(), events.end(), "write");
    ASSERT_GE(events.end() - write, 4);
    EXPECT_EQ(
        std::vector<std::string>(write, write + 4),
        (std::vector<std::string>{"write", "fsync", "close", std::string("--- ") + signal.name}));
  }
}

// A stop (Ctrl-Z, or a run in the background at its terminal) that comes
// as ship.hst is rewritten in place waits until the file is written, flushed
// and closed, so that it is never half old and half new, nor left unflushed,
// for as long as the run stays stopped; continued, the run ends as usual.
TEST(Save, AStopWaitsForTheRewriteInPlaceToEnd) {
  if (!CanTrace()) GTEST_SKIP() << "needs strace, and permission to trace a process";
  const GameFixture game = ChangedAtBothEnds();
  const std::vector<uint8_t> new_bytes = ShipFileAfterARun(game);
  for (const char* stop : {"SIGTSTP", "SIGTTIN", "SIGTTOU"}) {
    SCOPED_TRACE(stop);
    ScratchDir dir;
    ScratchDir traces;
    WriteGameInto(game, dir.path());
    ASSERT_EQ(::link((dir / "ship.hst").c_str(), (dir / "second-name").c_str()), 0);
    RunOptions options = In(dir.path());
    options.run_under = SignalAtTheRecordsWrite(dir.path(), stop, traces / "trace");
    options.time_limit_seconds = 60;
    // A group of its own, whose parent is this process: the kernel drops a
    // stop sent to an orphaned process group, which the test's own group is
    // where it runs as a session of its own (setsid, some CI runners).
    options.before_start = [] {
      ::setpgid(0, 0);
      NoLeakCheckWhileTraced();
    };
    StartedRun run = StartSkyhaulBinary(options);

    // The tracer is no parent of the run, so its stop is reported to this one.
    siginfo_t info{};
    bool stopped = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stopped && std::chrono::steady_clock::now() < give_up) {
      info.si_pid = 0;
      ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(run.pid), &info,
                         WSTOPPED | WEXITED | WNOHANG | WNOWAIT),
                0);
      if (info.si_pid == run.pid && info.si_code != CLD_STOPPED && info.si_code != CLD_TRAPPED) {
        break;  // it ended without stopping
      }
      stopped = info.si_pid == run.pid;
      if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(stopped) << "the run never stopped";
    const std::string proc = "/proc/" + std::to_string(run.pid);
    const std::string stat = ReadFileText(proc + "/stat");
    const size_t state = stat.rfind(") ");
    ASSERT_NE(state, std::string::npos) << stat;
    EXPECT_TRUE(stat[state + 2] == 'T' || stat[state + 2] == 't') << stat;
    EXPECT_TRUE(ReadFileBytes(dir / "ship.hst") == new_bytes)
        << "ship.hst is not wholly rewritten while the run is stopped";
    // The run's open files, while it is stopped: ship.hst is closed.
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
      std::error_code error;
      EXPECT_NE(std::filesystem::read_symlink(entry.path(), error).string(), dir / "ship.hst")
          << "ship.hst is still open while the run is stopped";
    }

    ASSERT_EQ(::kill(run.pid, SIGCONT), 0);
    RunResult result = FinishSkyhaulBinary(run);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(ReadFileBytes(dir / "ship.hst") == new_bytes);
  }
}

}  // namespace
