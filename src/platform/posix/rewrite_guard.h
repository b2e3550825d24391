// The file-size limit of the process (RLIMIT_FSIZE), and the terminating and
// stop signals held while a file is rewritten in place.
#pragma once

#include <cstdint>

#include "platform/platform.h"

class PosixRewriteGuard final : public RewriteGuard {
 public:
  bool SizeLimitAllows(uint64_t size) override;
  void BeginRewriteInPlace() override;
  void EndRewriteInPlace() override;
};
