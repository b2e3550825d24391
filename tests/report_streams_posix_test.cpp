// A report whose path leads to a stream is written through it and never
// replaced: standard output ("-"), a FIFO, a socket, a descriptor the run was
// given. The program's own descriptors and links planted in shared
// directories are not followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/own_mounts_posix.h"
#include "tests/report_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tests/trace_support_posix.h"
#include "tools/fixture_games.h"

namespace {

const std::vector<std::string> kReportFailed = {"", "Error writing to the report file.",
                                                "Program aborted!"};
const std::set<std::string> kGameFiles = {"Skyhaul.log", "hullspec.dat", "ship.hst"};

// Everything there is to read from `fd` now, without waiting.
std::string ReadWhatIsThere(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// The lines of `text` that start like a report's, as one text.
std::string ReportPart(const std::string& text) {
  std::string part;
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("{\"record\":", 0) == 0) part += line + "\n";
  }
  return part;
}

mode_t KindOf(const std::string& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 ? entry.st_mode & S_IFMT : 0;
}

RunOptions RunWithReport(const std::string& dir, const std::string& report) {
  RunOptions options = In(dir, {"--report", report});
  options.time_limit_seconds = 30;  // a run that waits for a reader fails
  return options;
}

// "--report -": standard output holds the report alone, and the screen goes
// to standard error, so that the report can be piped into a JSON tool.
TEST(ReportStreams, StandardOutputHoldsOnlyTheReport) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  RunResult result = RunSkyhaulBinary(RunWithReport(dir.path(), "-"));
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(ReportedLines(result.screen), SampleGameDecisions(true));
  const std::vector<std::string> screen = SplitLines(result.errors);
  ASSERT_GE(screen.size(), 2U) << result.errors;
  EXPECT_EQ(screen[0], kOpeningLine[0]);
  EXPECT_EQ(screen[1].rfind("Today is ", 0), 0U) << screen[1];
  EXPECT_EQ(std::vector<std::string>(screen.begin() + 2, screen.end()), SampleGameDecisions(true));
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, SampleGameDecisions(true)));
  EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
}

// A run started without standard output has none to put a report on: it
// ends with 25 before ship.hst is touched.
TEST(ReportStreams, NoStandardOutputToPutTheReportOn) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> ships = ReadFileBytes(dir / "ship.hst");
  RunOptions options = RunWithReport(dir.path(), "-");
  options.output_closed = true;
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 25);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ships);
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"),
            Join(Join(kOpeningLine, SampleGameDecisions(true)), kReportFailed));
  EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
}

// Each stream takes the whole report, written at the end of the run, and
// stays what it was; nothing is made beside it.
TEST(ReportStreams, AStreamTakesTheWholeReportAndStays) {
  enum class Kind { kFifo, kLinkToAFifo, kSocket, kDevFd, kProcSelfFd };
  struct Case {
    const char* what;
    Kind kind;
  };
  const Case cases[] = {
      {"a FIFO with a reader", Kind::kFifo},
      {"a link to a FIFO with a reader", Kind::kLinkToAFifo},
      {"a listening socket", Kind::kSocket},
      {"/dev/fd/5, a pipe the run was given", Kind::kDevFd},
      {"/proc/self/fd/5, a pipe the run was given", Kind::kProcSelfFd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::vector<uint8_t> ships = ReadFileBytes(dir / "ship.hst");
    std::set<std::string> entries = kGameFiles;
    std::string report;
    int reader = -1;  // where the report arrives
    int writer = -1;  // the pipe's end the run is given
    int listener = -1;
    RunOptions options;
    switch (c.kind) {
      case Kind::kFifo:
      case Kind::kLinkToAFifo:
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        entries.insert("fifo");
        report = "fifo";
        if (c.kind == Kind::kLinkToAFifo) {
          ASSERT_EQ(::symlink("fifo", (dir / "out.jsonl").c_str()), 0);
          entries.insert("out.jsonl");
          report = "out.jsonl";
        }
        options = RunWithReport(dir.path(), report);
        break;
      case Kind::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir / "socket";
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        entries.insert("socket");
        report = "socket";
        options = RunWithReport(dir.path(), report);
        break;
      }
      case Kind::kDevFd:
      case Kind::kProcSelfFd: {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        reader = ends[0];
        writer = ends[1];
        report = c.kind == Kind::kDevFd ? "/dev/fd/5" : "/proc/self/fd/5";
        options = RunWithReport(dir.path(), report);
        options.before_start = [writer] {
          if (writer == 5) {
            ::fcntl(5, F_SETFD, 0);
          } else {
            ::dup2(writer, 5);
          }
        };
        break;
      }
    }
    const mode_t kind = KindOf(dir / report);

    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    if (writer >= 0) ::close(writer);
    if (listener >= 0) {
      reader = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener);
    }
    ASSERT_GE(reader, 0) << "the report never came";
    const std::string received = ReadWhatIsThere(reader);
    ::close(reader);
    EXPECT_EQ(ReportedLines(received), SampleGameDecisions(true)) << received;
    EXPECT_NE(ReadFileBytes(dir / "ship.hst"), ships);
    EXPECT_EQ(EntriesOf(dir.path()), entries);
    if (c.kind != Kind::kDevFd && c.kind != Kind::kProcSelfFd) {
      EXPECT_EQ(KindOf(dir / report), kind);
    }
  }
}

// In a /dev of its own, where /dev/stdout is the usual link to
// /proc/self/fd/1: the link stays, and standard output receives the report.
// The run's own descriptors, its game's lock and its log, are never written
// through, though the same names lead to them.
TEST(ReportStreams, TheProcessesOwnDescriptorsInADevOfItsOwn) {
  if (std::string why = OwnMounts(); !why.empty()) GTEST_SKIP() << why;
  if (::mount("skyhaul-dev", "/dev", "tmpfs", 0, "mode=755") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted on /dev: " << strerror(errno);
  }
  Mount dev("/dev");
  ASSERT_EQ(::symlink("/proc/self/fd/1", "/dev/stdout"), 0);
  ASSERT_EQ(::symlink("/proc/self/fd", "/dev/fd"), 0);
  if (::mknod("/dev/null", S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no null device can be made in /dev: " << strerror(errno);
  }
  struct Case {
    const char* report;
    int exit_code;
  };
  // Started with its standard streams alone, a run's descriptor 3 is the
  // lock of its game, 4 its log.
  for (const Case& c : {Case{"/dev/stdout", 0}, Case{"/dev/fd/3", 25}, Case{"/dev/fd/4", 25}}) {
    SCOPED_TRACE(c.report);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::vector<uint8_t> ships = ReadFileBytes(dir / "ship.hst");
    RunOptions options = RunWithReport(dir.path(), c.report);
    options.before_start = [] {
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    };
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.screen;
    EXPECT_EQ(KindOf("/dev/stdout"), S_IFLNK);
    char target[64] = {};
    EXPECT_EQ(::readlink("/dev/stdout", target, sizeof target - 1), 15);
    EXPECT_STREQ(target, "/proc/self/fd/1");
    EXPECT_EQ(EntriesOf("/dev"), (std::set<std::string>{"fd", "null", "stdout"}));
    EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
    const std::vector<std::string> log = LogWithoutTime(dir / "Skyhaul.log");
    if (c.exit_code == 0) {
      EXPECT_EQ(ReportedLines(ReportPart(result.screen)), SampleGameDecisions(true));
      EXPECT_EQ(log, Join(kOpeningLine, SampleGameDecisions(true)));
    } else {
      EXPECT_EQ(ReportPart(result.screen), "");
      EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ships);
      EXPECT_EQ(log, Join(Join(kOpeningLine, SampleGameDecisions(true)), kReportFailed));
    }
  }
}

// The null device keeps nothing, so nobody can see a report on it in part:
// it is written in pieces as the report is made, never held whole. Seen by
// strace in a /dev of its own: the writes to it are several, each far shorter
// than the report, and together the report's size.
TEST(ReportStreams, TheNullDeviceIsWrittenAsTheReportIsMade) {
  if (!CanTrace()) GTEST_SKIP() << "strace is not at hand or may not trace here";
  if (std::string why = OwnMounts(); !why.empty()) GTEST_SKIP() << why;
  if (::mount("skyhaul-dev", "/dev", "tmpfs", 0, "mode=755") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted on /dev: " << strerror(errno);
  }
  Mount dev("/dev");
  if (::mknod("/dev/null", S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no null device can be made in /dev: " << strerror(errno);
  }
  const GameFixture game = ManyStandingTowsGame();
  ScratchDir dir;
  for (const char* dry_run : {"--dry-run", "--quiet"}) {
    SCOPED_TRACE(dry_run);
    // The same run's report in a file, for its size.
    WriteGameInto(game, dir.path());
    const std::vector<uint8_t> ships = ReadFileBytes(dir / "ship.hst");
    RunOptions to_file = In(dir.path(), {"--quiet", dry_run, "--report", "report.jsonl"});
    ASSERT_EQ(RunSkyhaulBinary(to_file).exit_code, 0);
    const size_t report_size = ReadFileText(dir / "report.jsonl").size();
    ASSERT_GT(report_size, size_t{100000});
    WriteGameInto(game, dir.path());
    const std::string trace = dir / "trace";
    RunOptions options = In(dir.path(), {"--quiet", dry_run, "--report", "/dev/null"});
    options.run_under = {"/usr/bin/strace", "-qq", "-e", "trace=openat,write", "-o", trace};
    options.before_start = NoLeakCheckWhileTraced;
    options.time_limit_seconds = 60;
    const RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst") == ships, std::string(dry_run) == "--dry-run");
    // Each write to a descriptor opened on the null device, by its size.
    const std::regex opened(R"re(^openat\(.*"/dev/null".* = (\d+)$)re");
    const std::regex wrote(R"re(^write\((\d+), .* = (\d+)$)re");
    std::set<std::string> null_descriptors;
    std::vector<size_t> writes;
    std::istringstream lines(ReadFileText(trace));
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (std::regex_match(line, match, opened)) null_descriptors.insert(match[1]);
      if (std::regex_match(line, match, wrote) && null_descriptors.count(match[1]) != 0) {
        writes.push_back(std::stoul(match[2]));
      }
    }
    size_t total = 0;
    for (const size_t size : writes) {
      EXPECT_LE(size, report_size / 2);
      total += size;
    }
    EXPECT_GE(writes.size(), size_t{2});
    EXPECT_EQ(total, report_size);
  }
}

// A link in a sticky directory that anyone may write is followed only where
// the kernel would follow it: one of the directory's owner is, one that
// another user planted there is not, and it is replaced like a link to a
// file; the FIFO it leads to gets nothing.
TEST(ReportStreams, ALinkPlantedInAStickyDirectoryIsNotFollowed) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give a link to another user";
  struct Case {
    const char* whose;
    uid_t owner;  // of the link
    bool followed;
  };
  for (const Case& c :
       {Case{"the directory owner's link", 0, true}, Case{"another user's link", 65534, false}}) {
    SCOPED_TRACE(c.whose);
    ScratchDir dir;
    const std::string game = dir / "game";
    const std::string shared = dir / "shared";
    ASSERT_TRUE(MakeDirectory(game));
    ASSERT_TRUE(MakeDirectory(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteGameInto(SampleGame(), game);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string link = shared + "/out.jsonl";
    ASSERT_EQ(::symlink((dir / "fifo").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);

    RunResult result = RunSkyhaulBinary(RunWithReport(game, link));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    const std::string received = ReadWhatIsThere(reader);
    ::close(reader);
    EXPECT_EQ(KindOf(dir / "fifo"), S_IFIFO);
    EXPECT_EQ(EntriesOf(shared), std::set<std::string>{"out.jsonl"});
    if (c.followed) {
      EXPECT_EQ(ReportedLines(received), SampleGameDecisions(true));
      EXPECT_EQ(KindOf(link), S_IFLNK);
    } else {
      EXPECT_EQ(received, "");
      ASSERT_EQ(KindOf(link), S_IFREG);  // else reading it would wait for the FIFO's writer
      EXPECT_EQ(ReportedLines(ReadFileText(link)), SampleGameDecisions(true));
    }
  }
}

}  // namespace
