#!/bin/bash
# A fuzz run leaves no scratch folder, however it ends: normally, stopped by a signal
# (libFuzzer then leaves through _Exit, as on a timeout or a crash) or killed outright.
# (SIGINT is no case here: a script's background jobs ignore it.)
# Usage: tools/fuzz_scratch_test.sh FUZZ_TARGET
set -uo pipefail
target=${1:?fuzz target}
work=$(mktemp -d "${TMPDIR:-/tmp}/ardgal_fuzz_scratch_XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# wait_until SECONDS COMMAND...: polls until the command succeeds.
wait_until() {
  local limit=$(( $1 * 20 )); shift
  for _ in $(seq 1 "$limit"); do "$@" && return 0; sleep 0.05; done
  return 1
}
scratch_made() { [ -n "$(ls -A "$work/tmp")" ]; }
scratch_gone() { [ -z "$(ls -A "$work/tmp")" ]; }

for ending in exit TERM KILL; do
  mkdir "$work/tmp"
  if [ $ending = exit ]; then
    TMPDIR=$work/tmp "$target" -runs=200 > "$work/log" 2>&1
  else
    TMPDIR=$work/tmp "$target" -max_total_time=60 > "$work/log" 2>&1 &
    pid=$!
    wait_until 30 scratch_made || { echo "FAIL: no scratch folder made"; status=1; }
    kill -s $ending $pid
    wait $pid
  fi
  if ! wait_until 10 scratch_gone; then
    echo "FAIL: after $ending: $(ls -A "$work/tmp")"
    status=1
  fi
  rm -rf "$work/tmp"
done
[ $status = 0 ] && echo "ok: no scratch folder left"
exit $status
