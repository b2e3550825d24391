// What a file is beside its contents: owner, group, mode, access lists and
// the other extended attributes.
#pragma once

#include <sys/stat.h>

#include "platform/status.h"

// Gives the file open as `to` the owner, group, mode and extended attributes
// (access lists among them) of the file open as `from`, and takes from it
// any attribute `from` lacks: kNone once done. kRefused where any of them
// cannot be read or given: then only `from` itself still has them all;
// kSystem where the files cannot be looked at. errno says why.
// `want` and `have`, where given, are `from` and `to` as fstat gives them.
FileProblem CopyFileAttributes(int from, int to, const struct stat* want = nullptr,
                               const struct stat* have = nullptr);
