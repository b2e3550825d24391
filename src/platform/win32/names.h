// Names as the program keeps them (UTF-8, as on other systems) and as the
// system takes them (UTF-16), so that no letter is lost to a code page; and
// the forms Windows gives names that it reads its own way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::wstring WideName(std::string_view utf8);
std::string Utf8Name(std::wstring_view wide);

// The parameters of a command line (after the program's name) as a user of
// cmd means them: blanks outside quotes part them, a quote opens or closes a
// quoted stretch and is no part of any, and a backslash is always itself. No
// Windows name holds a quote, so "C:\Game One\" is C:\Game One\, where the C
// runtime's rules read its \" as a quote within the parameter and run on
// into the next one.
std::vector<std::string> SplitCommandLine(std::wstring_view line);

// A directory in DOS form, ending in a separator or colon or empty, with
// the blanks and dots that end its last part dropped, as Windows drops them
// from the last part of any name: "G:\games\trailing \" is
// "G:\games\trailing\", the folder that "cd" takes it for. A part of dots
// alone ("..") stays.
std::string HostDirectory(std::string_view dos_dir);

// The absolute path of `path` as the system resolves it; a device name
// ("NUL", "com1.txt") becomes "\\.\NUL".
std::string FullPathOf(const std::string& path);

// `path`, an absolute path, with each short name (8.3, such as MY_G~I5E) in
// its long form, every other part as it is given; as it is where it is
// missing.
std::string LongPathOf(const std::string& path);

// Whether the last part of `path` holds a colon, which names a stream of a
// file ("report.jsonl:part") rather than a file; a drive ("C:") is no part.
bool HasStreamPart(std::string_view path);

// The system's own words for `error`, without a line end or a final stop.
std::string SystemReason(unsigned long error);
