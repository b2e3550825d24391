#!/usr/bin/env bash
# Runs the benchmarks of a bench build and ends with a verdict. Every figure
# is printed beside its bound either way; a figure over its bound is a
# finding about the machine and the build, not a broken build, so `show`
# ends with 0 for it and only `check` fails on it. A benchmark that could
# not measure fails both.
#   bench.sh show|check BUILD_DIR [PAIRS]
set -uo pipefail
mode="$1"
build="$2"
pairs="${3:-200}"
case "$mode" in
  show | check) ;;
  *)
    echo "usage: $0 show|check BUILD_DIR [PAIRS]" >&2
    exit 2
    ;;
esac

"$build/skyhaul_bench"
positions=$?
"$build/skyhaul_picture_bench"
picture=$?
"$build/skyhaul_whole_run" "$build/skyhaul" "$build/skyhaul_floor" "$build/skyhaul_peak" "$pairs"
runs=$?

for code in "$positions" "$picture" "$runs"; do
  if [ "$code" -ne 0 ] && [ "$code" -ne 1 ]; then
    echo "bench: a benchmark could not measure (exit code $code); see above" >&2
    exit 2
  fi
done
if [ "$positions" -eq 0 ] && [ "$picture" -eq 0 ] && [ "$runs" -eq 0 ]; then
  echo "bench: every figure is within its bound"
  exit 0
fi
if [ "$mode" = check ]; then
  echo "bench: a figure is over its bound (OVER above)" >&2
  exit 1
fi
echo "bench: a figure is over its bound (OVER above); make bench-check fails on it"
exit 0
