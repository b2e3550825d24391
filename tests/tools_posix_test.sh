#!/usr/bin/env bash
# The tools around the build, run on stand-ins for what they call: make
# bench's verdict (tools/bench.sh) for every way the benchmarks end, and make
# style's output (tools/check_style.sh), which shows clang-tidy's findings in
# the project's lines and not its counts of what it left out.
#   tools_posix_test.sh SOURCE_DIR
set -uo pipefail
source="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  printf 'tools: %s\n' "$*" >&2
  exit 1
}

# Benchmarks that print a figure and end with the code given.
bench="$scratch/bench"
mkdir -p "$bench"
stand_in() { # NAME CODE
  printf '#!/bin/sh\necho "%s figure 1.00 (at most 1.05)"\nexit %s\n' "$1" "$2" >"$bench/$1"
  chmod +x "$bench/$1"
}
# The positions, the page, the runs; the mode and the verdict's code.
for case in "0 0 0 show 0" "1 0 0 show 0" "0 0 1 show 0" "1 0 1 show 0" "0 0 0 check 0" \
  "1 0 0 check 1" "0 0 1 check 1" "2 0 0 show 2" "0 0 2 show 2" "2 0 1 check 2" "0 0 134 show 2" \
  "0 1 0 show 0" "0 1 0 check 1" "0 2 0 show 2"; do
  read -r positions picture runs mode expected <<<"$case"
  stand_in skyhaul_bench "$positions"
  stand_in skyhaul_picture_bench "$picture"
  stand_in skyhaul_whole_run "$runs"
  output="$("$source/tools/bench.sh" "$mode" "$bench" 2>&1)"
  code=$?
  test "$code" -eq "$expected" || fail "bench.sh $mode with $positions, $picture and $runs ended with $code, not $expected: $output"
  grep -q '^skyhaul_bench figure' <<<"$output" || fail "bench.sh $mode: the positions' figures are not shown"
  grep -q '^skyhaul_picture_bench figure' <<<"$output" || fail "bench.sh $mode: the page's figures are not shown"
  grep -q '^skyhaul_whole_run figure' <<<"$output" || fail "bench.sh $mode: the runs' figures are not shown"
  case "$positions$picture$runs" in
    000) want="bench: every figure is within its bound" ;;
    *2* | *134*) want="bench: a benchmark could not measure" ;;
    *) want="bench: a figure is over its bound (OVER above)" ;;
  esac
  last="$(printf '%s\n' "$output" | tail -n 1)"
  case "$last" in
    "$want"*) ;;
    *) fail "bench.sh $mode with $positions, $picture and $runs ends with '$last', not '$want'" ;;
  esac
done

# make style with stand-ins for clang-format and clang-tidy: one finding of
# the project's and the counts clang-tidy adds.
tools="$scratch/path"
mkdir -p "$tools" "$scratch/build"
printf '#!/bin/sh\nexit 0\n' >"$tools/clang-format"
cat >"$tools/clang-tidy" <<'TIDY'
#!/bin/sh
echo "1234 warnings generated." >&2
echo "1 warning generated." >&2
echo "src/run/driver.cpp:1:1: warning: a finding [check]"
exit 1
TIDY
chmod +x "$tools/clang-format" "$tools/clang-tidy"
printf '[\n  {\n    "file": "%s",\n  }\n]\n' "$(cd "$source" && pwd)/src/run/driver.cpp" \
  >"$scratch/build/compile_commands.json"
output="$(PATH="$tools:$PATH" "$source/tools/check_style.sh" "$scratch/build" 2>&1)"
code=$?
test "$code" -ne 0 || fail "check_style.sh passed a finding"
test "$output" = "src/run/driver.cpp:1:1: warning: a finding [check]" ||
  fail "check_style.sh showed more than the finding: $output"
# Without a finding: only the verdict.
printf '#!/bin/sh\necho "5 warnings generated." >&2\nexit 0\n' >"$tools/clang-tidy"
output="$(PATH="$tools:$PATH" "$source/tools/check_style.sh" "$scratch/build" 2>&1)"
code=$?
test "$code" -eq 0 || fail "check_style.sh failed without a finding: $output"
test "$output" = "format and tidy: clean" || fail "check_style.sh showed: $output"
echo "tools: bench.sh and check_style.sh are right"
