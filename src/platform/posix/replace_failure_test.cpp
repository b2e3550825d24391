#include "replace_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ReplaceProblemOf, ThePlaceOrTheData) {
  struct Case {
    int error;
    FileProblem problem;
  };
  const Case cases[] = {
      {EXDEV, FileProblem::kRefused},   // a rename across devices
      {EBUSY, FileProblem::kRefused},   // a rename onto a mounted file
      {EPERM, FileProblem::kRefused},   // a sticky directory, an owner that may not be given
      {EACCES, FileProblem::kRefused},  // a rename the security policy refuses
      {EROFS, FileProblem::kRefused},      {ENOSPC, FileProblem::kRefused},  // no room for the copy
      {EDQUOT, FileProblem::kRefused},     {EFBIG, FileProblem::kRefused},   // the file-size limit
      {EOPNOTSUPP, FileProblem::kRefused},  // an attribute the copy cannot hold
      {E2BIG, FileProblem::kRefused},      {EIO, FileProblem::kSystem},
      {ENOENT, FileProblem::kSystem},  // the copy is gone
      {EBADF, FileProblem::kSystem},       {EINVAL, FileProblem::kSystem},
      {0, FileProblem::kSystem},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceProblemOf(c.error), c.problem) << "errno " << c.error;
  }
}

}  // namespace
