#!/usr/bin/env bash
# The saver under a storm of resizes, in a window this test makes as a daemon would: after 10000
# resizes in a row it shows the renderer's picture at the last size, and SIGTERM right after a
# storm of 1000, 4000 or 10000 ends it at once (within 0.2 s, 1 s in a sanitizer build), however
# many sizes are still queued for it.
# Usage: saver_storm_test.sh path/to/octascope-saver path/to/octascope-render
set -uo pipefail
saver=$1
render=$2
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib convert
# The screen holds the picture twice enlarged in a 1280x960 window.
start_xvfb 1360x1020
start_helper
bound=0.2
ldd "$saver" | grep -q libasan && bound=1

seed=7
frames=20000
"$render" --seed $seed --frames $frames --scale 2 --png "$work/picture.png" 2>"$work/stderr" ||
  { fail "the renderer made no picture: $(cat "$work/stderr")"; finish "saver storm"; }
convert "$work/picture.png" -depth 8 "rgb:$work/expected.rgb"
pictured() {
  [ "$(x dump "$1" 0 0 1280 960 "$work/seen.rgb")" = ok ] && cmp -s "$work/expected.rgb" "$work/seen.rgb"
}
drawn() { [ "$(x lit "$1" 0 0 320 240)" -gt 1000 ]; }

saver_pid=
start_saver() {
  OCTASCOPE_SAVER_STILL=$frames "$saver" --seed $seed "$@" </dev/null >"$work/stdout" 2>"$work/stderr" &
  saver_pid=$!
  started_pids+=("$saver_pid")
}

# --- 10000 sizes, the last 1280x960: the picture there is the renderer's at twice its size.
win=$(x create 40 30 640 480)
start_saver --window-id "$win"
poll 10 drawn "$win" || fail "no picture before the storm"
x storm "$win" 10000 1280 960 >/dev/null
poll 10 pictured "$win" || fail "after 10000 resizes: not the renderer's picture at 1280x960"
kill -TERM "$saver_pid"
ended_within "$saver_pid" 3 || fail "after the storm: still running 3 s after SIGTERM"

# --- SIGTERM as soon as the server has sent the storm's last size.
for count in 1000 4000 10000; do
  x move "$win" 40 30 640 480 >/dev/null
  start_saver --window-id "$win"
  poll 10 drawn "$win" || fail "$count resizes: no picture before the storm"
  x storm "$win" "$count" 1280 960 >/dev/null
  start=$(date +%s%N)
  kill -TERM "$saver_pid"
  if ended_within "$saver_pid" 10; then
    seconds=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
    echo "$count resizes: ended $seconds s after SIGTERM"
    [ "$status" -eq 0 ] || fail "$count resizes: SIGTERM ended it with status $status"
    awk -v s="$seconds" -v b="$bound" 'BEGIN { exit !(s <= b) }' ||
      fail "$count resizes: $seconds s from SIGTERM to the end, more than $bound s"
  else
    fail "$count resizes: still running 10 s after SIGTERM"
    kill -KILL "$saver_pid"
  fi
done
x destroy "$win" >/dev/null

finish "saver storm"
