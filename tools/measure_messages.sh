#!/usr/bin/env bash
# Measures what a source full of bad equations costs ardgalc: the peak memory and the
# time of one run, beside the size of the source and of the message file it writes, and
# the bytes on standard error. The memory is stated as a ratio to the source's size, so
# that a run that holds its messages in memory (once or twice) shows at once.
# Usage: tools/measure_messages.sh [build-dir] [source-MiB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mib=${2:-10}
program="$build/ardgalc"
db="$build/ARVBASE.DEV"
for f in "$program" "$db"; do
  [[ -e $f ]] || { echo "measure_messages: $f missing (build the targets ardgalc and device_database)" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "measure_messages: needs /usr/bin/time (Debian package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# One undeclared name per equation: one message per line of the source.
python3 - "$mib" <<'PY'
import sys
line = "Y = A & B;\n"
with open("bad.pld", "w") as f:
    f.write("DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = Y;\n")
    f.write(line * (int(sys.argv[1]) * 1024 * 1024 // len(line)))
PY
status=0
/usr/bin/time -o time.txt -f "%e %M" "$program" --device-db "$db" bad.pld 2>stderr.txt >/dev/null || status=$?
read -r seconds kib < <(tail -n 1 time.txt)
source_bytes=$(stat -c %s bad.pld)
err_bytes=$(stat -c %s bad.err)
python3 - "$seconds" "$kib" "$source_bytes" "$err_bytes" "$(stat -c %s stderr.txt)" "$status" <<'PY'
import sys
seconds, kib, source, err, stderr, status = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
print("source %.1f MiB, message file %.1f MiB, standard error %d bytes, exit %s" % (source / 2**20, err / 2**20, stderr, status))
print("time %.2f s; peak memory %.1f MiB = %.2f x the source, %.2f x the message file" %
      (seconds, kib / 1024, kib * 1024 / source, kib * 1024 / err))
PY
