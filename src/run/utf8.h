// Bytes read as UTF-8 (RFC 3629): whether they are valid, and a form for
// people where they are not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence at the start of `bytes`: 1 to 4,
// or 0 where it starts with none (a stray continuation byte, an overlong
// form, a surrogate, a code point beyond U+10FFFF, a sequence cut short).
size_t Utf8SequenceLength(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// `bytes` with each of its largest pieces that start no valid sequence
// replaced by U+FFFD, as the WHATWG decoder and Python's "replace" do.
std::string Utf8ForDisplay(std::string_view bytes);
