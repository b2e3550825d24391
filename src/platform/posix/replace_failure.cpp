/*
 * Sorts an errno value by one fixed list of cases, without keeping state.
 */
#include "replace_failure.h"

#include <cerrno>

FileProblem ReplaceProblemOf(int error) {
  switch (error) {
    case EXDEV:
    case EBUSY:
    case EPERM:
    case EACCES:
    case EROFS:
    case ETXTBSY:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EOPNOTSUPP:
    case E2BIG:
    case ERANGE: return FileProblem::kRefused;
    // Any unlisted value lands here, 0 and EIO included.
    default: return FileProblem::kSystem;
  }
}
