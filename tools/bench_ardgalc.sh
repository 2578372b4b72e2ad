#!/usr/bin/env bash
# Measures ardgalc compiling the examples as a whole process, as a ratio to
# starting and ending a trivial process (/bin/true).
# Usage: tools/bench_ardgalc.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/examples/*.pld "$work"/
cd "$work"
db="$build/ARVBASE.DEV"
sources=(*.pld)

now() { date +%s%N; }
time_loop() {
  local start end
  start=$(now)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(now)
  echo $(( (end - start) / runs ))
}
true_ns=$(time_loop /bin/true)
one_ns=$(time_loop "$build/ardgalc" --device-db "$db" "${sources[0]}")
all_ns=$(time_loop "$build/ardgalc" --device-db "$db" "${sources[@]}")
printf 'runs: %d\n' "$runs"
printf '/bin/true:                       %8.3f ms\n' "$(echo "$true_ns / 1000000" | bc -l)"
printf 'ardgalc, one example:            %8.3f ms  (%.1f x /bin/true)\n' \
  "$(echo "$one_ns / 1000000" | bc -l)" "$(echo "$one_ns / $true_ns" | bc -l)"
printf 'ardgalc, all %2d examples at once: %8.3f ms  (%.1f x /bin/true)\n' "${#sources[@]}" \
  "$(echo "$all_ns / 1000000" | bc -l)" "$(echo "$all_ns / $true_ns" | bc -l)"
