#include "dos_path.h"

#include <algorithm>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `typed` where it exists in `dir`, else `wanted` itself where it exists,
// else the entry that `wanted` matches ignoring case; empty when none is
// there. The directory is listed only in the last case, so a directory that
// may be entered but not read still yields either name.
std::string Resolve(const std::string& dir, std::string_view typed, std::string_view wanted,
                    HostEntries& host) {
  std::string as_typed(typed);
  if (host.Exists(dir + as_typed)) return as_typed;
  std::string exact(wanted);
  if (exact != as_typed && host.Exists(dir + exact)) return exact;
  const std::vector<std::string>* names = host.Names(dir);
  return names == nullptr ? std::string() : FindIgnoringCase(*names, wanted);
}

// Whether `dos_dir` starts with a drive to be dropped: a letter and a colon,
// unless the first component, colon and all, is a directory as typed.
bool StartsWithDrive(std::string_view dos_dir, HostEntries& host) {
  if (dos_dir.size() < 2 || !IsLetter(dos_dir[0]) || dos_dir[1] != ':') return false;
  size_t end = 0;
  while (end < dos_dir.size() && !IsSeparator(dos_dir[end])) ++end;
  // With a '/' after it, only a directory (or a link to one) exists.
  return !host.Exists(std::string(dos_dir.substr(0, end)) + "/");
}

}  // namespace

std::string FindIgnoringCase(const std::vector<std::string>& names, std::string_view wanted) {
  if (std::find(names.begin(), names.end(), wanted) != names.end()) return std::string(wanted);
  std::string best;
  bool have = false;
  for (const std::string& name : names) {
    if (EqualIgnoringCase(name, wanted) && (!have || name < best)) {
      best = name;
      have = true;
    }
  }
  return best;
}

std::string TypedHostDirectory(std::string_view dos_dir) {
  std::string host(dos_dir);
  std::replace(host.begin(), host.end(), '\\', '/');
  if (!host.empty() && host.back() != '/') host += '/';
  return host;
}

std::string MapDosDirectory(std::string_view dos_dir, HostEntries& host) {
  std::string_view rest = dos_dir;
  if (StartsWithDrive(rest, host)) rest.remove_prefix(2);
  if (rest.empty()) return {};
  // A directory that exists as typed is taken as it stands.
  std::string typed = TypedHostDirectory(rest);
  if (host.Exists(typed)) return typed;

  std::string mapped;
  if (IsSeparator(rest.front())) {
    mapped.push_back('/');
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  }
  // Below a component that matched nothing there is nothing to look up.
  bool missing = false;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    std::string found(part);
    if (!missing && part != "." && part != "..") {
      std::string entry = Resolve(mapped, part, LowerAscii(part), host);
      missing = entry.empty();
      if (!missing) found = entry;
    }
    mapped += found;
    mapped += '/';
  }
  return mapped;
}

std::string FindEntry(const std::string& host_dir, std::string_view name, HostEntries& host) {
  std::string found = Resolve(host_dir, name, name, host);
  return host_dir + (found.empty() ? std::string(name) : found);
}

std::string FindOtherCase(const std::string& host_dir, std::string_view name, HostEntries& host) {
  const std::vector<std::string>* names = host.Names(host_dir);
  const std::string found = names == nullptr ? std::string() : FindIgnoringCase(*names, name);
  return host_dir + (found.empty() ? std::string(name) : found);
}
