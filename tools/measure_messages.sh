#!/usr/bin/env bash
# Measures what a large source costs ardgalc: the peak memory and the time of one run,
# beside the size of the source and of the message file it writes, and the bytes on
# standard error. Three sources of the same size: "bad", full of bad equations (one
# message per line); "many", the same equations with every name declared (one message:
# too many equations, after every equation was read); "commented", a good design in a
# large comment (no message, a JEDEC file). The memory is stated as a ratio to the
# source's size, so that a run that holds its messages or a model of every equation in
# memory shows at once.
# Usage: tools/measure_messages.sh [build-dir] [source-MiB] [other-build-dir ...]
# Other build directories (e.g. of an older commit) are run on the same sources beside
# the first, and their peaks stated as ratios to its peak.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
builds=("$(cd "${1:-$here/build}" && pwd)")
mib=${2:-10}
for other in "${@:3}"; do builds+=("$(cd "$other" && pwd)"); done
for build in "${builds[@]}"; do
  for f in "$build/ardgalc" "$build/ARVBASE.DEV"; do
    [[ -e $f ]] || { echo "measure_messages: $f missing (build the targets ardgalc and device_database)" >&2; exit 2; }
  done
done
[[ -x /usr/bin/time ]] || { echo "measure_messages: needs /usr/bin/time (Debian package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$mib" <<'PY'
import sys
size = int(sys.argv[1]) * 1024 * 1024
line = "Y = A & B;\n"
# One undeclared name per equation: one message per line of the source.
with open("bad.pld", "w") as f:
    f.write("DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = Y;\n")
    f.write(line * (size // len(line)))
# The same equations with B declared.
with open("many.pld", "w") as f:
    f.write("DEVICE GAL16V8;\nPIN 2 = A;\nPIN 3 = B;\nPIN 19 = Y;\n")
    f.write(line * (size // len(line)))
comment = "/* Y = A & B; */\n"
with open("commented.pld", "w") as f:
    f.write("DEVICE GAL16V8;\nPIN 2 = A;\nPIN 3 = B;\nPIN 19 = Y;\n")
    f.write(comment * (size // len(comment)))
    f.write(line)
PY
for source in bad many commented; do
  first_kib=
  for build in "${builds[@]}"; do
    rm -f "$source.err" "$source.jed"
    status=0
    /usr/bin/time -o time.txt -f "%e %M" "$build/ardgalc" --device-db "$build/ARVBASE.DEV" "$source.pld" \
      2>stderr.txt >/dev/null || status=$?
    read -r seconds kib < <(tail -n 1 time.txt)
    first_kib=${first_kib:-$kib}
    python3 - "$build" "$source" "$seconds" "$kib" "$first_kib" "$(stat -c %s "$source.pld")" \
      "$(stat -c %s "$source.err" 2>/dev/null || echo 0)" "$(stat -c %s stderr.txt)" "$status" <<'PY'
import sys
build, name = sys.argv[1], sys.argv[2]
seconds, kib, first_kib, source, err, stderr, status = (float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                                                        int(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8]), sys.argv[9])
print("%s, %s source %.1f MiB: message file %.1f MiB, standard error %d bytes, exit %s" %
      (build, name, source / 2**20, err / 2**20, stderr, status))
beside = "" if kib == first_kib else "; %.2f x the first build's peak" % (kib / first_kib)
print("  time %.2f s; peak memory %.1f MiB = %.2f x the source%s" % (seconds, kib / 1024, kib * 1024 / source, beside))
PY
  done
done
