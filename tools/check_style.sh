#!/usr/bin/env bash
# The tree is clean under clang-format and clang-tidy. Needs a configured
# build folder with a compile database (default: build-clang).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-clang}"

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
# Every source of the project that the build compiles. clang-tidy counts the
# warnings it found and left out in headers beyond the project ("1234
# warnings generated."): only what it finds in the project's own lines shows.
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u |
  grep -F "$(pwd)/" | grep -v "^$(pwd)/build" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>&1 |
  { grep -Ev '^[0-9]+ warnings? generated\.$' || true; }
echo "format and tidy: clean"
