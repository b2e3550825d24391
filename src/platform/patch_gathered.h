// What a new version for a stream has gathered so far, patched at an offset:
// its text is written once it is complete, so a write at an offset changes
// what is gathered.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// `data` over `gathered` from `offset`; false where it would reach past its
// end.
inline bool PatchGathered(std::string& gathered, uint64_t offset, std::span<const uint8_t> data) {
  if (offset > gathered.size() || data.size() > gathered.size() - offset) return false;
  gathered.replace(static_cast<size_t>(offset), data.size(),
                   reinterpret_cast<const char*>(data.data()), data.size());
  return true;
}
