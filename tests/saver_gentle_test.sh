#!/usr/bin/env bash
# The saver with -gentle under a virtual X server: its pictures, taken for some seconds at the
# display's rate (60 a second), pass the flash count; without it, the same seed's
# fail (so the pictures are the show's, taken often enough to see its flashes).
# Usage: saver_gentle_test.sh path/to/octascope-saver path/to/flash_count
set -uo pipefail
saver=$1
count=$2
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib

# A 640x480 screen: the picture fills it at its own size.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
poll 10 test -s "$work/display" || { echo "FAIL: the virtual X server did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display")
start_helper

# Seed 4242 flashes over the limit in its first seconds.
recorded() {  # name, saver arguments: the frames it shows from its second second to its eighth
  local name=$1
  "$saver" --root --seed 4242 "${@:2}" </dev/null >/dev/null 2>"$work/$name.err" &
  local pid=$!
  started_pids+=("$pid")
  sleep 1
  # Counted as they are taken, through a FIFO.
  rm -f "$work/frames"
  mkfifo "$work/frames"
  "$count" 640 480 60 <"$work/frames" >"$work/$name.verdict" &
  local counter=$!
  local answer
  answer=$(x record root 0 0 640 480 7 60 "$work/frames")
  wait "$counter"
  status=$?
  kill -TERM "$pid"
  wait "$pid"
  echo "$name: $answer pictures a second: $(cat "$work/$name.verdict")"
  # The pictures came at the display's rate, near enough for the count's one-second window.
  local rate=${answer#* }
  [ "${answer%% *}" = 420 ] && [ "${rate%.*}" -ge 57 ] ||
    fail "$name: the pictures did not keep up: $answer"
}
recorded gentle -gentle
[ "$status" = 0 ] || fail "-gentle: $(cat "$work/gentle.verdict")"
recorded plain
[ "$status" = 3 ] || fail "without -gentle the pictures pass: $(cat "$work/plain.verdict")"

[ "$failures" = 0 ] || exit 1
echo "saver_gentle: all passed"
