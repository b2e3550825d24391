#!/usr/bin/env bash
# The Windows zip, unpacked: one folder skyhaul-VERSION holding skyhaul.exe,
# skyhaul-make-game.exe, and README.txt, LICENSE.txt and sample_game.txt with
# Windows line ends; the README's first example, run as written in that
# folder under Wine, settles the sample game.
#   package_windows_test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 77 (skipped) when Wine is not installed.
set -euo pipefail
build="$1"
source="$2"
version="$3"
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
expected="./$folder ./$folder/LICENSE.txt ./$folder/README.txt ./$folder/sample_game.txt"
expected="$expected ./$folder/skyhaul-make-game.exe ./$folder/skyhaul.exe "
test "$entries" = "$expected" || fail "the zip holds '$entries', not '$expected'"

for text in README.txt LICENSE.txt sample_game.txt; do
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
# The exit codes stand right-aligned in one column, as a table in plain text.
misaligned="$(tr -d '\r' <"$readme" | sed -n '/^Exit codes$/,/^ship.hst is untouched/p' |
  grep -E '^ *[0-9]' | grep -Ev '^(   [0-9]| {2}[0-9]{2}| [0-9]{3})( to [0-9]+)?   ' || true)"
test -z "$misaligned" || fail "README.txt's exit codes are not aligned: $misaligned"
grep -q "Permission is hereby granted" "$scratch/unpacked/$folder/LICENSE.txt" ||
  fail "LICENSE.txt does not hold the licence"

# The README's first example, as a host copies it into a command prompt in
# the unpacked folder: the first block of indented lines after its heading.
first="$(awk '/^Try it on the sample game\r$/ { on = 1; next }
              on && /^    / { print; found = 1; next }
              found { exit }' "$readme")"
test -n "$first" || fail "README.txt has no first example under 'Try it on the sample game'"
printf '%s\n' "$first" >"$scratch/unpacked/$folder/first.cmd"
status=0
(cd "$scratch/unpacked/$folder" && "$source/tests/wine_host_win32.sh" cmd /c first.cmd </dev/null \
  >"$scratch/screen") || status=$?
test "$status" -eq 0 || fail "the README's first example ended with $status"
log="$scratch/unpacked/$folder/Game1/Skyhaul.log"
test -f "$log" || fail "the README's first example left no Game1\\Skyhaul.log"
grep -qx $'Found a tow pair: 1 towing 2.\r' "$log" || fail "log: no tow pair"
grep -qx $'Ship 20 trying to tow with only one engine.\r' "$log" || fail "log: /no1 was not taken"
grep -q 'Found a tow pair: 1 towing 2.' "$scratch/screen" || fail "the screen shows no decision"
echo "package: the zip's folder, README.txt and licence are right and its first example runs"
