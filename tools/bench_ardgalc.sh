#!/usr/bin/env bash
# Measures ardgalc compiling the examples as a whole process (start, data base,
# compile, JEDEC, product-term and message files, exit), as a ratio to starting
# and ending a trivial process (/bin/true) the same way: once in a directory that
# holds only the examples and their outputs, once beside 20,000 other files (name
# lookups that read the directory show there). The figures are taken in rounds that
# alternate between the cases, and each figure is the median of its rounds, so that a
# machine busy with other work for a while weighs on every case alike.
# Usage: tools/bench_ardgalc.sh [build-dir] [runs] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-200}
rounds=${3:-5}
others=20000
program="$build/ardgalc"
db="$build/ARVBASE.DEV"
for f in "$program" "$db"; do
  [[ -e $f ]] || { echo "bench_ardgalc: $f missing (build the targets ardgalc and device_database)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plain="$work/plain"
crowded="$work/crowded"
mkdir "$plain" "$crowded"
cp "$here"/examples/*.pld "$plain"/
cp "$here"/examples/*.pld "$crowded"/
(cd "$crowded" && seq -f 'other%05g.dat' 1 "$others" | xargs touch)
cd "$plain"
sources=(*.pld)

# The figures mean nothing if a compile fails: check every example once in each place
# (which also leaves the outputs there, as a user's directory has them).
for dir in "$plain" "$crowded"; do
  (cd "$dir" && "$program" --device-db "$db" --doc "${sources[@]}" >/dev/null)
done

now() { date +%s%N; }
# Mean wall time of one run of the command, in nanoseconds.
time_loop() {
  local start end
  start=$(now)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
  end=$(now)
  echo $(((end - start) / runs))
}
# Mean over the examples of one compile each, in the current directory.
each_example() {
  local sum=0 s
  for s in "${sources[@]}"; do sum=$((sum + $(time_loop "$program" --device-db "$db" "$s"))); done
  echo $((sum / ${#sources[@]}))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

true_ns=() plain_each=() plain_all=() crowded_each=() crowded_all=()
for ((r = 0; r < rounds; r++)); do
  true_ns+=("$(time_loop /bin/true)")
  cd "$plain"
  plain_each+=("$(each_example)")
  plain_all+=("$(time_loop "$program" --device-db "$db" "${sources[@]}")")
  cd "$crowded"
  crowded_each+=("$(each_example)")
  crowded_all+=("$(time_loop "$program" --device-db "$db" "${sources[@]}")")
done
base=$(median "${true_ns[@]}")

report() {  # label nanoseconds
  awk -v label="$1" -v ns="$2" -v base="$base" \
    'BEGIN { printf "%-34s %8.3f ms  %6.2f x /bin/true\n", label, ns / 1e6, ns / base }'
}
echo "runs per figure and round: $runs, rounds: $rounds (median)"
report "/bin/true" "$base"
echo "                                   examples alone            beside $others files"
pair() {  # label plain crowded
  awk -v label="$1" -v a="$2" -v b="$3" -v base="$base" \
    'BEGIN { printf "%-28s %8.3f ms %6.2f x    %8.3f ms %6.2f x\n", label, a / 1e6, a / base, b / 1e6, b / base }'
}
pair "ardgalc, one example (mean)" "$(median "${plain_each[@]}")" "$(median "${crowded_each[@]}")"
pair "ardgalc, all ${#sources[@]} in one run" "$(median "${plain_all[@]}")" "$(median "${crowded_all[@]}")"

# What the system calls show of one compile beside the other files: directory reads
# and flushes to the disk (none is needed once the outputs exist).
if command -v strace >/dev/null 2>&1; then
  cd "$crowded"
  trace="$work/trace"
  strace -f -qq -o "$trace" "$program" --device-db "$db" "${sources[0]}" >/dev/null 2>&1 || true
  echo "one compile of ${sources[0]} beside $others files:" \
    "$(grep -c "O_DIRECTORY" "$trace" || true) directory reads," \
    "$(grep -c '^[0-9]* *fsync' "$trace" || true) fsync calls," \
    "$(grep -c '^[0-9]* *[a-z_0-9]*(' "$trace" || true) system calls"
fi
