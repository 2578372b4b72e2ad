#!/bin/bash
# Runs tools/fuzz_seeds.sh many times at once (a loaded machine is where a pipe's
# early reader ends its writer) and checks that every run succeeds with the whole
# seed set, the data base seeds holding the header and the chosen record.
# Usage: tools/fuzz_seeds_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ardgal_seeds_XXXXXX")
trap 'rm -rf "$work"' EXIT

runs=48
for i in $(seq 1 $runs); do
  ( rc=0; "$here/fuzz_seeds.sh" "$build" "$work/$i" > "$work/log$i" 2>&1 || rc=$?; echo $rc > "$work/rc$i" ) &
done
wait

real=$build/ARVBASE.DEV
# Header (bytes 0..4127) and the record at 4128 * n, each prefixed by the mode and choice bytes.
expect_db() {  # expect_db FILE RECORD CHOICE
  local want
  want=$(printf '02%02x' "$3"; od -An -v -tx1 -N4128 "$real"; od -An -v -tx1 -j$((4128 * $2)) -N4128 "$real")
  [ "$(od -An -v -tx1 "$1" | tr -d ' \n')" = "$(tr -d ' \n' <<< "$want")" ] || { echo "FAIL: $1 holds other bytes"; return 1; }
}

status=0
first=""
for i in $(seq 1 $runs); do
  rc=$(cat "$work/rc$i")
  if [ "$rc" != 0 ]; then
    echo "FAIL: run $i exited $rc: $(cat "$work/log$i")"
    status=1
    continue
  fi
  list=$(cd "$work/$i" && ls)
  if [ -z "$first" ]; then first=$list; fi
  [ "$list" = "$first" ] || { echo "FAIL: run $i wrote another set of seeds"; status=1; }
  expect_db "$work/$i/gal16v8.db1" 1 1 || status=1
  expect_db "$work/$i/gal20v8.db4" 7 4 || status=1
done
count=$(wc -w <<< "$first")
[ "$count" -ge 30 ] || { echo "FAIL: only $count seeds"; status=1; }
[ $status = 0 ] && echo "ok: $runs runs, $count seeds each"
exit $status
