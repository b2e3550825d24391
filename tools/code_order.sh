#!/usr/bin/env bash
# Writes the order in which the linker lays out the program's functions
# (tools/code_order.txt): the functions that runs of the program call, in
# the order first called, so that the code of a run lies together and a run
# reads it with few page faults and holds few pages of it.
#   code_order.sh BUILD_DIR [PROGRAM...]
# BUILD_DIR is a build of this machine (x86-64 Linux) with skyhaul,
# skyhaul-make-game and skyhaul-code-trace (make build); its skyhaul is
# traced, and so is every PROGRAM named (another build of it, such as
# build-bench/skyhaul, whose optimiser names some functions otherwise). The
# list is written to tools/code_order.txt. The runs: a game like the
# benchmark's and the sample game, each plain, dry, with a report, as the
# first run in its directory (also dry), dry with a report to the null
# device, in place and quiet; the sample game as a host runs it, with
# each break-free mode and switch, and as a game of 999 ships.
# After the functions called come the other versions of the C library's
# string functions that were called, which other processors pick in the place
# of this one's.
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$(dirname "$0")/.." && pwd)"
output="$source/tools/code_order.txt"
shift
programs=("$build/skyhaul")
for program in "$@"; do programs+=("$(realpath "$program")"); done
for tool in "${programs[@]}" "$build/skyhaul-make-game" "$build/skyhaul-code-trace"; do
  test -x "$tool" || {
    echo "code_order: $tool is not built (make build)" >&2
    exit 2
  }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Each program's functions as nm lists them, and the string functions that
# the C library chooses between as a program starts (IFUNC symbols).
for p in "${!programs[@]}"; do
  nm -n --defined-only "${programs[p]}" | awk '$2 ~ /^[tTW]$/' >"$scratch/functions$p"
  nm --defined-only "${programs[p]}" | awk '$2 == "i" { print $3 }'
done | sort -u >"$scratch/chosen"
cat "$scratch"/functions[0-9]* >"$scratch/functions"

sed 's/^ships .*//' "$source/demo/sample_game.txt" >"$scratch/game.txt"
# A game like the benchmark's: 500 ships in groups of five, most towing one
# of their group; a large game's report takes steps that a small one's does
# not.
awk 'BEGIN {
  srand(7)
  print "hull 15 2"; print "hull 22 6"; print "hull 44 2"
  split("15 22 44", hulls, " ")
  for (n = 1; n <= 500; n++) {
    group = int((n - 1) / 5)
    tows = rand() < 0.7
    printf "ship %d %d %d %d %d %d %d %d %d %d %d %d\n", n, 1 + int(rand() * 11),
      100 + group * 10, 100 + group * 7, int(rand() * 10), int(rand() * 200) - 100,
      int(rand() * 200) - 100, 1 + int(rand() * 9), hulls[1 + int(rand() * 3)],
      tows ? 7 : int(rand() * 12), tows ? group * 5 + 1 + int(rand() * 5) : 0,
      rand() < 0.1 ? 0 : 100
  }
}' >"$scratch/big.txt"
{
  cat "$scratch/game.txt"
  echo "ships 999"
} >"$scratch/large.txt"

traces=0
# trace TABLE FIRST_RUN SECOND_NAME [OPTIONS]: one run of each program on a
# fresh game.
trace() {
  local table="$1" first_run="$2" second_name="$3" p code
  shift 3
  for p in "${!programs[@]}"; do
    traces=$((traces + 1))
    local game="$scratch/game$traces"
    "$build/skyhaul-make-game" "$table" "$game"
    if [ "$first_run" = no ]; then
      (cd "$game" && "${programs[p]}" --quiet </dev/null >/dev/null 2>&1) || true
      "$build/skyhaul-make-game" "$table" "$game"
    fi
    if [ "$second_name" = yes ]; then ln "$game/ship.hst" "$game/second-name"; fi
    code=0
    (cd "$game" && "$build/skyhaul-code-trace" "$scratch/functions$p" "$scratch/called$traces" \
      "${programs[p]}" "$@" </dev/null >/dev/null 2>&1) || code=$?
    if [ "$code" -ne 0 ]; then
      echo "code_order: the run of ${programs[p]} with '$*' ended with $code" >&2
      exit 2
    fi
  done
}

# A plain run first, then those whose code is most like it.
for game in "$scratch/big.txt" "$scratch/game.txt"; do
  trace "$game" no no
  trace "$game" no no --dry-run
  trace "$game" no no --report report.jsonl
  trace "$game" yes no
  trace "$game" yes no --dry-run
  trace "$game" no no --dry-run --report /dev/null
  trace "$game" no yes
  trace "$game" no no --quiet
done
game="$scratch/game.txt"
trace "$game" no no --strict --no-wait --quiet --break-free=4
for mode in 1 2 3 5 6; do trace "$game" no no "/bf$mode"; done
trace "$game" no no /no1 /tcs
trace "$scratch/large.txt" no no

for n in $(seq 1 "$traces"); do cat "$scratch/called$n"; done | awk '!seen[$0]++' >"$scratch/order"
# Every version of a chosen string function that was called, for the
# processors that choose another one.
awk -v chosen="$scratch/chosen" -v called="$scratch/order" '
  BEGIN {
    while ((getline name <chosen) > 0) { sub(/^_+/, "", name); base["__" name "_"] = 1 }
    while ((getline name <called) > 0) {
      listed[name] = 1
      for (prefix in base) if (index(name, prefix) == 1) used[prefix] = 1
    }
  }
  {
    for (prefix in used) {
      if (index($3, prefix) == 1 && !($3 in listed)) { print $3; listed[$3] = 1 }
    }
  }' "$scratch/functions" >>"$scratch/order"

{
  echo "# The functions of runs of Skyhaul in the order first called, for the linker's"
  echo "# --symbol-ordering-file; made by tools/code_order.sh (see the README)."
  cat "$scratch/order"
} >"$output"
echo "code_order: $(grep -vc '^#' "$output") functions in $output"
