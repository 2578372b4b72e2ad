#!/usr/bin/env bash
# Measures ardgalc compiling the examples as a whole process (start, data base,
# compile, JEDEC, product-term and message files, exit), as a ratio to starting
# and ending a trivial process (/bin/true) the same way.
# Usage: tools/bench_ardgalc.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-200}
program="$build/ardgalc"
db="$build/ARVBASE.DEV"
for f in "$program" "$db"; do
  [[ -e $f ]] || { echo "bench_ardgalc: $f missing (build the targets ardgalc and device_database)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/examples/*.pld "$work"/
cd "$work"
sources=(*.pld)

# The figures mean nothing if a compile fails: check every example once.
"$program" --device-db "$db" --doc "${sources[@]}" >/dev/null

now() { date +%s%N; }
# Mean wall time of one run of the command, in nanoseconds.
time_loop() {
  local start end
  start=$(now)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
  end=$(now)
  echo $(((end - start) / runs))
}

true_ns=$(time_loop /bin/true)
each_ns=0
for s in "${sources[@]}"; do
  each_ns=$((each_ns + $(time_loop "$program" --device-db "$db" "$s")))
done
each_ns=$((each_ns / ${#sources[@]}))
all_ns=$(time_loop "$program" --device-db "$db" "${sources[@]}")

report() {  # label nanoseconds
  awk -v label="$1" -v ns="$2" -v base="$true_ns" \
    'BEGIN { printf "%-34s %8.3f ms  %6.1f x /bin/true\n", label, ns / 1e6, ns / base }'
}
echo "runs per figure: $runs"
report "/bin/true" "$true_ns"
report "ardgalc, one example (mean)" "$each_ns"
report "ardgalc, all ${#sources[@]} examples in one run" "$all_ns"
