#include "replace_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ReplaceStatusOf, ThePlaceOrTheData) {
  struct Case {
    int error;
    ReplaceStatus status;
  };
  const Case cases[] = {
      {EXDEV, ReplaceStatus::kRefused},   // a rename across devices
      {EBUSY, ReplaceStatus::kRefused},   // a rename onto a mounted file
      {EPERM, ReplaceStatus::kRefused},   // a sticky directory, an owner that may not be given
      {EACCES, ReplaceStatus::kRefused},  // a rename the security policy refuses
      {EROFS, ReplaceStatus::kRefused},
      {ENOSPC, ReplaceStatus::kRefused},  // no room for the copy
      {EDQUOT, ReplaceStatus::kRefused},
      {EFBIG, ReplaceStatus::kRefused},       // the file-size limit
      {EOPNOTSUPP, ReplaceStatus::kRefused},  // an attribute the copy cannot hold
      {E2BIG, ReplaceStatus::kRefused},
      {EIO, ReplaceStatus::kFailed},
      {ENOENT, ReplaceStatus::kFailed},  // the copy is gone
      {EBADF, ReplaceStatus::kFailed},
      {EINVAL, ReplaceStatus::kFailed},
      {0, ReplaceStatus::kFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceStatusOf(c.error), c.status) << "errno " << c.error;
  }
}

}  // namespace
