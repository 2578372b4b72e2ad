#!/usr/bin/env bash
# Measures how often the full-screen program wakes up and how much CPU it uses while
# it waits for keys, in the menu and in the editor: starts it in a detached tmux
# session of 80 x 25 (tmux: TERM is tmux's own, an xterm-like terminal without the
# kitty protocol), lets it settle, and reads over the measuring window its voluntary
# context switches (each sleep that ends is one) and CPU time from /proc. Run by hand;
# it is no test.
#
#   tools/measure_idle.sh [--before OTHER_BUILD_DIR] [seconds]
#
# Measures build/ardgal; with --before also the ardgal of another build (e.g. of main),
# in the same run, and puts the figures side by side as ratios (after / before).
set -euo pipefail
cd "$(dirname "$0")/.."

before=""
if [ "${1:-}" = "--before" ]; then
  before=$2
  shift 2
fi
seconds=${1:-5}

socket="measure_idle_$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
workdir=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$workdir"' EXIT

# CPU time in nanoseconds: schedstat where the kernel keeps it (exact), else the
# user and system ticks of stat.
cpu_ns() {
  if [ -r "/proc/$1/schedstat" ]; then
    awk '{ print $1 }' "/proc/$1/schedstat"
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($14 + $15) * 1e9 / hz }' "/proc/$1/stat"
  fi
}
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# measure PROGRAM PLACE: prints "wake-ups-per-second cpu-percent" for the program
# waiting in PLACE (menu or editor).
measure() {
  local program=$1 place=$2 session="idle$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 -c "$workdir" \
    "exec env LANG=C.UTF-8 $(printf '%q' "$program")"
  local pid
  pid=$(tmux -L "$socket" display-message -p -t "$session" '#{pane_pid}')
  sleep 1  # start-up is not idle time
  if [ "$place" = editor ]; then
    tmux -L "$socket" send-keys -t "$session" e Enter
    sleep 1
  fi
  local w0 c0 t0 w1 c1 t1
  w0=$(wakeups "$pid"); c0=$(cpu_ns "$pid"); t0=$(date +%s%N)
  sleep "$seconds"
  w1=$(wakeups "$pid"); c1=$(cpu_ns "$pid"); t1=$(date +%s%N)
  tmux -L "$socket" kill-session -t "$session"
  awk -v w=$((w1 - w0)) -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f %.4f\n", w * 1e9 / t, 100 * c / t }'
}

printf 'idle for %s s on tmux, per place: wake-ups a second, CPU %% of one core\n' "$seconds"
goal=met
for place in menu editor; do
  read -r after_w after_c < <(measure "$PWD/build/ardgal" "$place")
  if [ -n "$before" ]; then
    read -r before_w before_c < <(measure "$(cd "$before" && pwd)/ardgal" "$place")
    awk -v p="$place" -v bw="$before_w" -v bc="$before_c" -v aw="$after_w" -v ac="$after_c" 'BEGIN {
      printf "%-6s before: %6.2f wake-ups/s, %.4f %% CPU   after: %6.2f wake-ups/s, %.4f %% CPU   after/before: wake-ups %.3f, CPU %.3f\n",
        p, bw, bc, aw, ac, (bw > 0 ? aw / bw : 0), (bc > 0 ? ac / bc : 0) }'
  else
    printf '%-6s %6.2f wake-ups/s, %.4f %% CPU\n' "$place" "$after_w" "$after_c"
  fi
  awk -v w="$after_w" 'BEGIN { exit !(w > 1) }' && goal="NOT met"
done
echo "goal (at most 1 wake-up a second in the menu and the editor): $goal"
[ "$goal" = met ]
