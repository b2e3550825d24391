#!/usr/bin/env bash
# The Debian package, unpacked into a scratch root: its program runs on the
# sample game, and its manual page renders without warnings.
#   package_posix_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb="$(ls "$scratch"/out/skyhaul_*_amd64.deb)"
dpkg -x "$deb" "$scratch/root"
test -x "$scratch/root/usr/bin/skyhaul"
test -f "$scratch/root/usr/share/man/man1/skyhaul.1"

mkdir "$scratch/game"
"$build/skyhaul-make-game" "$source/demo/sample_game.txt" "$scratch/game"
status=0
"$scratch/root/usr/bin/skyhaul" /no1 "$scratch/game" </dev/null >"$scratch/screen" || status=$?
test "$status" -eq 0
grep -qx $'Found a tow pair: 1 towing 2.\r' "$scratch/game/Skyhaul.log"
test "$(wc -l <"$scratch/game/Skyhaul.log")" -eq 21

warnings="$(MANWIDTH=80 man --warnings -l "$scratch/root/usr/share/man/man1/skyhaul.1" 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
  printf 'manual page warnings:\n%s\n' "$warnings"
  exit 1
fi
echo "package: installed program and manual page work"
