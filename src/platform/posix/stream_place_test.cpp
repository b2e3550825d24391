/*
 * Builds links, FIFOs, a socket and pipes, asks OpenPlace what each path leads to, and checks the
 * kind and the descriptor that come back. Where the answer is a stream, the test writes through it
 * and closes it, and at the end reads the other end of the FIFO or pipe to show that the bytes
 * arrived there. The second test depends on order: one pipe is made before NoteStartingDescriptors
 * and one after, and only the first may be reached by its descriptor's name.
 */
#include "stream_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/entries_posix.h"
#include "tools/test_files.h"

namespace {

// Gives the kind as a word, so that a failed comparison prints "file" against "stream" rather than
// bare numbers.
const char* KindName(PlaceKind kind) {
  switch (kind) {
    case PlaceKind::kFile: return "file";
    case PlaceKind::kStream: return "stream";
    case PlaceKind::kRefused: return "refused";
  }
  return "?";
}

// A chain of `links` links in `dir`, link-1 to link-N, the last leading to
// `target`; the path of the first.
std::string Chain(const std::string& dir, int links, const std::string& target) {
  // Built from the last link back to the first, `next` being what the coming link holds. With two
  // links, link-2 holds `target`, link-1 holds "link-2", and the path of link-1 is returned. A
  // failed symlink gives an empty string, which the caller must check.
  std::string next = target;
  for (int i = links; i >= 1; --i) {
    const std::string name = "link-" + std::to_string(i);
    std::string path = dir;
    path += "/";
    path += name;
    if (::symlink(next.c_str(), path.c_str()) != 0) return {};
    next = name;
  }
  return dir + "/" + next;
}

TEST(OpenPlace, WhatAPathLeadsTo) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "file", "a file"));
  ASSERT_TRUE(MakeDirectory(dir / "directory"));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "unread").c_str(), 0600), 0);
  // Without O_NONBLOCK this open would wait for a writer. The reader stays open through all the
  // cases, since the FIFO counts as a stream only while somebody has it open for reading.
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(MakeUnheardSocket(dir / "socket"));
  ASSERT_EQ(::symlink("directory", (dir / "to-directory").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  ASSERT_TRUE(MakeDirectory(dir / "forty"));
  ASSERT_TRUE(MakeDirectory(dir / "forty-one"));
  // The target is relative to the directory the link is in, so "../fifo" leads from "forty" back
  // to the FIFO in the scratch directory. 40 and 41 links lie on either side of the limit.
  const std::string forty = Chain(dir / "forty", 40, "../fifo");
  const std::string forty_one = Chain(dir / "forty-one", 41, "../fifo");
  ASSERT_FALSE(forty.empty());
  ASSERT_FALSE(forty_one.empty());

  struct Case {
    const char* what;
    std::string path;
    PlaceKind kind;
  };
  const Case cases[] = {
      {"nothing of that name", dir / "new", PlaceKind::kFile},
      {"a regular file", dir / "file", PlaceKind::kFile},
      {"a name below a regular file", dir / "file/below", PlaceKind::kRefused},
      {"a directory", dir / "directory", PlaceKind::kRefused},
      {"a link to a directory", dir / "to-directory", PlaceKind::kFile},
      {"a dangling link", dir / "dangling", PlaceKind::kFile},
      {"links in a loop", dir / "loop-a", PlaceKind::kFile},
      {"a FIFO with a reader", dir / "fifo", PlaceKind::kStream},
      {"a FIFO without one", dir / "unread", PlaceKind::kRefused},
      {"40 links to a FIFO", forty, PlaceKind::kStream},
      {"41 links to a FIFO", forty_one, PlaceKind::kFile},
      {"a socket nobody listens on", dir / "socket", PlaceKind::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Place place = OpenPlace(c.path);
    EXPECT_STREQ(KindName(place.kind), KindName(c.kind));
    // A descriptor comes with a stream and with no other kind, so a refused path leaves nothing to
    // close.
    EXPECT_EQ(place.fd >= 0, c.kind == PlaceKind::kStream);
    if (place.fd >= 0) {
      // Blocking, and not handed on to a program started later.
      EXPECT_EQ(::fcntl(place.fd, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_EQ(::fcntl(place.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
      EXPECT_TRUE(WriteToStream(place.fd, "through\n"));
      ::close(place.fd);
    }
  }
  char got[64] = {};
  // Two cases reach this FIFO, by its own name and through 40 links; each wrote the 8 bytes of
  // "through\n", which makes 16.
  EXPECT_EQ(::read(reader, got, sizeof got), 16);
  EXPECT_STREQ(got, "through\nthrough\n");
  ::close(reader);
}

// Only a descriptor the process had when it noted them is written through
// by its name: never one it opened itself later.
TEST(OpenPlace, ADescriptorByNameOnlyWhereTheProcessWasGivenIt) {
  int given[2] = {-1, -1};
  ASSERT_EQ(::pipe2(given, O_CLOEXEC), 0);
  // Has to stand between the two pipes: `given` is then noted as open at the start, `later` is
  // not.
  NoteStartingDescriptors();
  int later[2] = {-1, -1};
  ASSERT_EQ(::pipe2(later, O_CLOEXEC), 0);
  for (const char* directory : {"/proc/self/fd/", "/dev/fd/"}) {
    SCOPED_TRACE(directory);
    const Place through = OpenPlace(directory + std::to_string(given[1]));
    ASSERT_EQ(through.kind, PlaceKind::kStream);
    EXPECT_NE(through.fd, given[1]);  // a descriptor of its own, to close
    EXPECT_TRUE(WriteToStream(through.fd, "given\n"));
    ::close(through.fd);
    EXPECT_EQ(OpenPlace(directory + std::to_string(later[1])).kind, PlaceKind::kRefused);
    // Its reading end is no place for a report.
    EXPECT_EQ(OpenPlace(directory + std::to_string(given[0])).kind, PlaceKind::kRefused);
  }
  char got[32] = {};
  // One write of 6 bytes for each of the two directory names makes 12.
  EXPECT_EQ(::read(given[0], got, sizeof got), 12);
  EXPECT_STREQ(got, "given\ngiven\n");
  for (int fd : {given[0], given[1], later[0], later[1]}) ::close(fd);
}

}  // namespace
