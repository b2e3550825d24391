// The one loop that reads a file to its end in pieces, for whatever takes
// them: a copy into another file, a text gathered whole.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "platform/platform.h"
#include "platform/status.h"

// Reads from where the file stands to its end into `piece`, again and again:
// `read` fills as much of the piece as the file still holds and gives the
// count, so that a piece filled short is the file's end; `take` gets each
// piece read, as far as it was filled. The first failure of either ends it.
template <typename Read, typename Take>
Status ReadPieces(std::span<uint8_t> piece, Read&& read, Take&& take) {
  for (;;) {
    Result<size_t> got = read(piece);
    if (!got.ok()) return std::move(got.status);
    if (got.value > 0) {
      if (Status taken = take(std::span<const uint8_t>(piece.first(got.value))); !taken.ok()) {
        return taken;
      }
    }
    if (got.value < piece.size()) return {};
  }
}

// The same for an open file of `files`.
template <typename Take>
Status ReadPieces(OpenFiles& files, FileHandle file, std::span<uint8_t> piece, Take&& take) {
  return ReadPieces(
      piece, [&files, file](std::span<uint8_t> into) { return files.Read(file, into); },
      std::forward<Take>(take));
}
