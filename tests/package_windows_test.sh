#!/usr/bin/env bash
# The Windows zip, unpacked: one folder skyhaul-VERSION holding skyhaul.exe,
# README.txt and LICENSE.txt with Windows line ends, and the unpacked program
# runs the sample game under Wine.
#   package_windows_test.sh BUILD_DIR SOURCE_DIR VERSION MAKE_GAME_EXE
# Exits 77 (skipped) when Wine is not installed.
set -euo pipefail
build="$1"
source="$2"
version="$3"
make_game="$4"
if ! command -v wine >/dev/null; then
  echo "package: skipped, wine is not installed (Debian: apt-get install wine wine64)"
  exit 77
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  printf 'package: %s\n' "$*" >&2
  exit 1
}

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
zip="$scratch/out/skyhaul-${version}-windows.zip"
test -f "$zip" || fail "no $zip"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder="skyhaul-$version"
entries="$(cd "$scratch/unpacked" && find . -mindepth 1 | sort | tr '\n' ' ')"
expected="./$folder ./$folder/LICENSE.txt ./$folder/README.txt ./$folder/skyhaul.exe "
test "$entries" = "$expected" || fail "the zip holds '$entries', not '$expected'"

for text in README.txt LICENSE.txt; do
  file="$scratch/unpacked/$folder/$text"
  lines="$(wc -l <"$file")"
  crlf="$(grep -c $'\r$' "$file" || true)"
  test "$lines" -gt 0 && test "$lines" -eq "$crlf" || fail "$text: $crlf of $lines lines end in CR LF"
  if LC_ALL=C grep -q $'\r[^\n]' "$file"; then fail "$text: a CR inside a line"; fi
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$file"; then fail "$text: not plain ASCII"; fi
done
readme="$scratch/unpacked/$folder/README.txt"
grep -q "^Skyhaul $version for Windows"$'\r$' "$readme" || fail "README.txt does not name version $version"
if grep -q -- '<!--' "$readme"; then fail "README.txt shows the examples' markup"; fi
for heading in "What it is" "Where it sits in a host's turn" "The command line" "Exit codes"; do
  grep -q "^$heading"$'\r$' "$readme" || fail "README.txt has no section '$heading'"
done
grep -q "Permission is hereby granted" "$scratch/unpacked/$folder/LICENSE.txt" ||
  fail "LICENSE.txt does not hold the licence"

# The unpacked program, as a Windows host runs it.
export WINEDEBUG=-all
wine "$make_game" "Z:$source/demo/sample_game.txt" "Z:$scratch/game" >/dev/null
status=0
(cd "$scratch/game" && wine "$scratch/unpacked/$folder/skyhaul.exe" /no1 </dev/null >"$scratch/screen") ||
  status=$?
test "$status" -eq 0 || fail "the unpacked skyhaul.exe ended with $status"
grep -qx $'Found a tow pair: 1 towing 2.\r' "$scratch/game/Skyhaul.log" || fail "log: no tow pair"
echo "package: the zip's folder, README.txt and licence are right and its program runs"
