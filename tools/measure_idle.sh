#!/usr/bin/env bash
# Measures the CPU load of a full-screen program that waits for keys: starts it in
# a detached tmux session of 80 x 25, lets it settle, and reads its CPU time from
# /proc over the measuring window. Run by hand; it is no test.
#
#   tools/measure_idle.sh [seconds] [program [arguments...]]
#
# Default program: build/src/platform/platform_idle_probe. Also works for the
# whole program, e.g. tools/measure_idle.sh 10 build/ardgal
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
if [ $# -eq 0 ]; then set -- build/src/platform/platform_idle_probe; fi
[ -x "$1" ] || { echo "measure_idle: $1 is not built" >&2; exit 2; }

socket="measure_idle_$$"
session="idle"
command=$(printf '%q ' "$@")
tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 "exec env LANG=C.UTF-8 $command"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT

pid=$(tmux -L "$socket" display-message -p -t "$session" '#{pane_pid}')
sleep 1  # start-up is not idle time

# CPU time in nanoseconds: schedstat where the kernel keeps it (exact), else the
# user and system ticks of stat.
cpu_ns() {
  if [ -r "/proc/$pid/schedstat" ]; then
    awk '{ print $1 }' "/proc/$pid/schedstat"
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($14 + $15) * 1e9 / hz }' "/proc/$pid/stat"
  fi
}
start_cpu=$(cpu_ns)
start_ns=$(date +%s%N)
sleep "$seconds"
end_cpu=$(cpu_ns)
end_ns=$(date +%s%N)

awk -v cpu=$((end_cpu - start_cpu)) -v ns=$((end_ns - start_ns)) -v prog="$1" 'BEGIN {
  printf "%s: %.1f ms of CPU in %.1f s idle = %.3f %% of one core\n", prog, cpu / 1e6, ns / 1e9, 100 * cpu / ns
}'
