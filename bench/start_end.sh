#!/usr/bin/env bash
# How long the show takes from its start to the banner on the screen, and from the ending key to
# its exit, beside present-baseline opening and closing the same window; under a virtual X server
# of its own, first alone and then with a window manager (openbox, started here and waited for),
# the median of several runs each.
# Usage: start_end.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
wm=
trap '[ -n "$wm" ] && kill $wm; kill $xvfb; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Whether anything is lit on the screen.
lit() { xwd -root -silent 2>/dev/null | convert xwd:- -format '%[fx:maxima>0]' info: 2>/dev/null; }

# time_one KEYS PROGRAM: prints "START_MS END_MS" for one run that KEYS key presses end (the
# show takes one to leave its banner, then one to end).
time_one() {
  local keys=$1 t0 t1 t2 pid; shift
  t0=$(now_ms)
  "$@" >/dev/null 2>&1 & pid=$!
  local deadline=$((t0 + 10000))
  until [ "$(lit)" = 1 ]; do
    [ "$(now_ms)" -lt "$deadline" ] || { echo "no picture within 10 s: $*" >&2; kill "$pid"; exit 1; }
    sleep 0.005
  done
  t1=$(now_ms)
  for _ in $(seq $((keys - 1))); do xdotool key space; sleep 0.5; done
  sleep 0.5
  t2=$(now_ms)
  xdotool key space
  wait "$pid" || true
  echo "$((t1 - t0)) $(($(now_ms) - t2))"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
report() {
  local name=$1; shift
  for _ in $(seq "$runs"); do time_one "$@"; done >"$work/times"
  printf '%-34s start to picture %4d ms, key to exit %4d ms\n' "$name" \
    "$(cut -d' ' -f1 "$work/times" | median)" "$(cut -d' ' -f2 "$work/times" | median)"
}
report octascope 2 "$build/octascope"
report present-baseline 1 "$build/present-baseline"

# A window mapped while the manager is still starting is taken over without focus: the runs start
# once it has set up its screen.
HOME=$work openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q = && break; sleep 0.05; done
report "octascope under openbox" 2 "$build/octascope"
report "present-baseline under openbox" 1 "$build/present-baseline"
kill -0 $wm 2>/dev/null || { echo "openbox ended during the runs: the last figures are without it" >&2; exit 1; }
