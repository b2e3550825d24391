/*
 * Checks TidyPath against a table of absolute paths; none of them has to exist, as only text is
 * compared.
 */
#include "host_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TidyPath, DropsDotsAndDoubledSlashesByTheTextAlone) {
  struct Case {
    std::string path;
    std::string tidy;
  };
  // In "/a/b/c/../../d" each ".." cuts the last name off "/a/b/c", leaving "/a" before "/d" is
  // added.
  const std::vector<Case> cases = {
      {"/home/host/games/game1/ship.hst", "/home/host/games/game1/ship.hst"},
      {"/home/empty/../ship.hst", "/home/ship.hst"},
      {"/home/host/./games/./ship.hst", "/home/host/games/ship.hst"},
      {"/home//host///ship.hst", "/home/host/ship.hst"},
      {"/a/b/c/../../d", "/a/d"},
      {"/../../x", "/x"},
      {"/..", "/"},
      {"/", "/"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/./", "/a/"},
      {"/a/..b/.c/...", "/a/..b/.c/..."},  // names that only start with dots
  };
  // A mismatch doesn't stop the loop, so the input is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(TidyPath(c.path), c.tidy) << c.path;
}

}  // namespace
