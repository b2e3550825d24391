// What the failure of a step of replacing a file means, by its errno.
#pragma once

#include "platform/status.h"

// kRefused for the failures that belong to the place rather than to the
// data, after which the file can still be written in place: a rename
// across devices, onto a mounted file, in a sticky directory or on a
// read-only mount; no space or quota for the copy; the file-size limit; an
// owner, group or attribute that may not be given. kSystem for the rest.
FileProblem ReplaceProblemOf(int error);
