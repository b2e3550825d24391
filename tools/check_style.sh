#!/usr/bin/env bash
# The tree is clean under clang-format and clang-tidy. Needs a configured
# build folder with a compile database (default: build-clang).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-clang}"

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
# Every source of the project that the build compiles.
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u |
  grep -F "$(pwd)/" | grep -v "^$(pwd)/build" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
echo "format and tidy: clean"
