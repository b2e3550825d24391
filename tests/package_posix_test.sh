#!/usr/bin/env bash
# The Debian package, unpacked into a scratch root: its program runs on the
# sample game, its manual page renders without warnings, and lintian and
# mandoc find nothing to warn about. cmake --install strips the program too.
#   package_posix_test.sh BUILD_DIR SOURCE_DIR VERSION [ARCHITECTURE [EMULATOR]]
# ARCHITECTURE is Debian's name of the package's machine (amd64 unless
# given); a cross-built package's programs run under EMULATOR, its words
# separated by spaces.
# Exits 77 (skipped) when lintian or mandoc is not installed.
set -euo pipefail
build="$1"
source="$2"
version="$3"
architecture="${4:-amd64}"
emulator="${5:-}"
for tool in lintian mandoc man; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: skipped, $tool is not installed (Debian: apt-get install lintian mandoc man-db)"
    exit 77
  fi
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  printf 'package: %s\n' "$*" >&2
  exit 1
}
# Runs a program of the package's machine.
run() {
  # shellcheck disable=SC2086 # the emulator's words
  $emulator "$@"
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb="$scratch/out/skyhaul_${version}_${architecture}.deb"
test -f "$deb" || fail "no $deb"
dpkg -x "$deb" "$scratch/root"
root="$scratch/root"
test -x "$root/usr/bin/skyhaul" || fail "no /usr/bin/skyhaul"
for file in usr/share/man/man1/skyhaul.1.gz usr/share/doc/skyhaul/copyright \
  usr/share/doc/skyhaul/changelog.gz usr/share/doc/skyhaul/README.md.gz \
  usr/share/lintian/overrides/skyhaul; do
  test -f "$root/$file" || fail "no /$file"
done
# The README is the source tree's, without the lines that mark its examples.
readme="$(gzip -dc "$root/usr/share/doc/skyhaul/README.md.gz")"
test "$(sed -n 1p <<<"$readme")" = "# Skyhaul" || fail "the README does not begin with its title"
grep -q '^### The report$' <<<"$readme" || fail "the README lacks the report's section"
if grep -q '<!-- example' <<<"$readme"; then fail "the README keeps its test marks"; fi
test "$(printf '%s\n' "$readme" | wc -l)" -eq "$(grep -cv '^<!--.*-->$' "$source/README.md")" ||
  fail "the README is not the source tree's"
zgrep -q '^\.IR /usr/share/doc/skyhaul/README\.md\.gz' "$root/usr/share/man/man1/skyhaul.1.gz" ||
  fail "the manual page does not point to the README"
# The copyright file in the machine-readable format.
test "$(head -n 1 "$root/usr/share/doc/skyhaul/copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not machine-readable"
grep -qx 'Files: \*' "$root/usr/share/doc/skyhaul/copyright" || fail "copyright: no Files: * paragraph"
grep -qx 'License: Expat' "$root/usr/share/doc/skyhaul/copyright" || fail "copyright: no licence"
test "$(dpkg-deb -f "$deb" Section)" = utils || fail "section is not utils"
test "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" || fail "architecture is not $architecture"
grep -q "Permission is hereby granted" "$root/usr/share/doc/skyhaul/copyright" ||
  fail "the copyright file does not hold the licence"
# The newest changelog entry is this version.
first="$(gzip -dc "$root/usr/share/doc/skyhaul/changelog.gz" | sed -n 1p)"
case "$first" in
  "skyhaul ($version) "*) ;;
  *) fail "the changelog begins with '$first', not version $version" ;;
esac

# cmake --install installs the program stripped, as the package does.
cmake --install "$build" --prefix "$scratch/plain" >/dev/null
test -x "$scratch/plain/bin/skyhaul" || fail "cmake --install: no bin/skyhaul"
# What only the package holds stays out of it.
for file in share/lintian share/doc/skyhaul/changelog.gz; do
  test ! -e "$scratch/plain/$file" || fail "cmake --install installs $file, which is the package's alone"
done
test -f "$scratch/plain/share/doc/skyhaul/README.md.gz" || fail "cmake --install: no README"
if grep -q '[.]symtab' < <(readelf -S "$scratch/plain/bin/skyhaul"); then
  fail "cmake --install: the program keeps its symbols"
fi

# lintian: no error and no warning (information and overridden tags may stay).
lintian_out="$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -v '^running with root privileges' || true)"
if grep -q '^[EW]: ' <<<"$lintian_out"; then
  printf 'lintian:\n%s\n' "$lintian_out" >&2
  fail "lintian reports errors or warnings"
fi

# The manual page as installed: mandoc's lint and man's own warnings.
gzip -dc "$root/usr/share/man/man1/skyhaul.1.gz" >"$scratch/skyhaul.1"
cmp -s "$scratch/skyhaul.1" "$source/docs/skyhaul.1" || fail "the installed page is not docs/skyhaul.1"
mandoc_out="$(mandoc -T lint -W warning "$scratch/skyhaul.1" 2>&1 || true)"
if [ -n "$mandoc_out" ]; then
  printf 'mandoc -T lint:\n%s\n' "$mandoc_out" >&2
  fail "mandoc reports errors or warnings"
fi
warnings="$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/skyhaul.1.gz" 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
  printf 'manual page warnings:\n%s\n' "$warnings" >&2
  fail "man reports warnings"
fi

# skyhaul-make-game makes the folder it is given, with its parents.
game="$scratch/host/games/game1"
run "$build/skyhaul-make-game" "$source/demo/sample_game.txt" "$game" || fail "skyhaul-make-game failed"
status=0
run "$root/usr/bin/skyhaul" /no1 "$game" </dev/null >"$scratch/screen" || status=$?
test "$status" -eq 0 || fail "the installed program ended with $status"
grep -qx $'Found a tow pair: 1 towing 2.\r' "$game/Skyhaul.log" || fail "log: no tow pair"
test "$(wc -l <"$game/Skyhaul.log")" -eq 21 || fail "log: not 21 lines"
echo "package: installed program and manual page work; lintian and mandoc are clean"
