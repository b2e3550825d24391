/*
 * Maps an errno to a replace status through one stateless switch.
 */
#include "replace_failure.h"

#include <cerrno>

ReplaceStatus ReplaceStatusOf(int error) {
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
    case ERANGE: return ReplaceStatus::kRefused;
    // Unlisted values land here, 0 and EIO included.
    default: return ReplaceStatus::kFailed;
  }
}
