#!/usr/bin/env bash
# The code a run calls lies together: the tracer of tools/code_order.sh sees
# the functions a run of the program calls and hands on its exit code, and in
# a program linked in the order of tools/code_order.txt the functions of a
# dry run of the sample game lie within a few windows of pages at the start of
# its code rather than across all of it.
#   code_order_posix_test.sh SKYHAUL CODE_TRACE MAKE_GAME SOURCE_DIR ORDERED
# ORDERED is ON where the build linked the program in the list's order.
set -uo pipefail
program="$(realpath "$1")"
trace="$(realpath "$2")"
make_game="$3"
source="$4"
ordered="$5"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  printf 'code_order: %s\n' "$*" >&2
  exit 1
}

nm -n --defined-only "$program" | awk '$2 ~ /^[tTW]$/' >"$scratch/functions" ||
  fail "nm cannot read $program"
"$make_game" "$source/demo/sample_game.txt" "$scratch/game" >/dev/null || fail "no sample game"

# A dry run: the functions it enters, the first of them the program's entry.
(cd "$scratch/game" && "$trace" "$scratch/functions" "$scratch/called" "$program" --dry-run \
  </dev/null >/dev/null 2>&1)
code=$?
if [ "$code" -eq 3 ]; then
  echo "code_order: skipped: this machine refuses ptrace, which the tracer needs"
  exit 77
fi
test "$code" -eq 0 || fail "the traced dry run ended with $code"
head -n 3 "$scratch/called" | grep -qx _start || fail "the first function entered is not _start"
for name in main _Z10RunSkyhaulR8RunStateRKSt6vectorINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESaIS7_EE; do
  grep -qx "$name" "$scratch/called" || fail "the trace misses $name"
done
test "$(sort "$scratch/called" | uniq -d | wc -l)" -eq 0 || fail "a function is named twice"
# A refused command line: its exit code is handed on.
(cd "$scratch/game" && "$trace" "$scratch/functions" "$scratch/refused" "$program" --no-such-option \
  </dev/null >/dev/null 2>&1)
code=$?
test "$code" -eq 255 || fail "the traced refused run ended with $code, not 255"

if [ "$ordered" != ON ]; then
  echo "code_order: the tracer is right; the program is linked in the default order (no lld)"
  exit 0
fi
# The windows of 64 KB that the dry run's functions lie in: a handful where
# the list orders the code, some twenty where the program's 1.4 MB are in the
# order of the objects linked. New functions that the list does not name yet
# add a few.
windows="$(awk -v called="$scratch/called" '
  BEGIN { while ((getline name <called) > 0) wanted[name] = 1 }
  ($3 in wanted) { print substr($1, 1, length($1) - 4) }' "$scratch/functions" | sort -u | wc -l)"
test "$windows" -gt 0 || fail "no function of the dry run is in the symbol table"
test "$windows" -le 12 ||
  fail "the dry run's functions lie in $windows windows of 64 KB, not 12 at most; if functions were added, make the list anew (tools/code_order.sh, see the README)"
echo "code_order: the dry run's functions lie in $windows windows of 64 KB"
