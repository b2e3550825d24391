#include "dos_path.h"

#include <algorithm>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Resolves one component inside host directory `dir`.
std::string ResolveComponent(const std::string& dir, const std::string& part,
                             const DirectoryLister& list) {
  if (part == "." || part == "..") return part;
  std::vector<std::string> names;
  if (!list(dir, names)) return part;
  std::string found = FindIgnoringCase(names, part);
  return found.empty() ? part : found;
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

std::string MapDosDirectory(std::string_view dos_dir, const DirectoryLister& list) {
  std::string_view rest = dos_dir;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::string host;
  if (!rest.empty() && IsSeparator(rest.front())) {
    host.push_back('/');
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string part(rest.substr(0, end));
    rest.remove_prefix(end);
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (part.empty()) continue;
    host += ResolveComponent(host, part, list);
    host += '/';
  }
  return host;
}

std::string MapDosPath(std::string_view dos_path, const DirectoryLister& list) {
  size_t split = dos_path.size();
  while (split > 0 && !IsSeparator(dos_path[split - 1]) && !(split == 2 && dos_path[1] == ':')) {
    --split;
  }
  std::string dir = MapDosDirectory(dos_path.substr(0, split), list);
  std::string name(dos_path.substr(split));
  if (name.empty()) return dir;
  return dir + ResolveComponent(dir, name, list);
}
