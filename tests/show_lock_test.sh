#!/usr/bin/env bash
# The show leaves the session's locking and idle rules alone, under no window manager and under
# openbox, on a fresh virtual X server each time. With the show past its banner, a locker
# (xsecurelock, as the test's user) locks the screen within 2 s and holds it 3 s later while the
# show goes on underneath; once the locker has ended, a key ends the show with status 0. With the
# server's screensaver timeout at 2 s and no input, the screensaver comes on within 4 s while the
# show runs, and does not with OCTASCOPE_KEEP_AWAKE set to a word for on.
# Usage: show_lock_test.sh path/to/octascope
set -uo pipefail
show=$1
source "$(dirname "$0")/show_common.sh"
source "$(dirname "$0")/show_x_common.sh"
require_tools Xvfb xdotool import convert openbox xsecurelock python3-xlib
# As in the show's other X tests: SDL unloads the GL stack at exit.
sanitizer_preload "$show" libGL.so.1 libGLX_mesa.so.0 '/usr/lib/*/dri/swrast_dri.so'

work=$(mktemp -d)
xvfb_pid= wm_pid= show_pid= lock_pid=
stop_all() {
  [ -n "$lock_pid" ] && stop_pid "$lock_pid"
  [ -n "$show_pid" ] && { stop_pid "$show_pid" || fail "SIGTERM did not end the show"; }
  [ -n "$wm_pid" ] && stop_pid "$wm_pid"
  [ -n "$xvfb_pid" ] && stop_pid "$xvfb_pid"
  lock_pid= show_pid= wm_pid= xvfb_pid=
}
trap 'stop_all; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Manager $1 ("none" for none) on the server, and the show on it past its banner (the first key
# given); false, with the reason in $why, when the banner did not come.
start_past_banner() {
  [ "$1" = openbox ] && { HOME=$work openbox --sm-disable >"$work/wm.log" 2>&1 & wm_pid=$!; }
  run_show </dev/null >"$work/stdout" 2>"$work/stderr" &
  show_pid=$!
  local deadline=$((SECONDS + 10))
  until banner_shown; do
    [ "$SECONDS" -lt "$deadline" ] || { why="no banner within 10 s"; return 1; }
    sleep 0.05
  done
  xdotool key a
}
# Seconds (fractions allowed) as a deadline in nanoseconds on the clock of date +%s%N.
deadline_in() {
  echo $(($(date +%s%N) + $(awk -v s="$1" 'BEGIN { printf "%.0f", s * 1e9 }')))
}
# Whether the locker holds the screen: it runs and the keyboard is not to be had.
locked() {
  kill -0 "$lock_pid" 2>/dev/null && [ "$(keyboard_free)" = taken ]
}
# The state of the server's screensaver: off, on or disabled.
screensaver() {
  "$python" -c 'from Xlib import display
d = display.Display()
print(("off", "on", "disabled")[d.screen().root.screensaver_query_info().state])'
}

lock_try() {
  local wm=$1 why=
  start_x
  if start_past_banner "$wm"; then
    # The show has let the keyboard go within a second of its banner.
    sleep 1
    [ "$(keyboard_free)" = free ] || fail "$wm: the show holds the keyboard past its banner"
    # No password prompt: the locker only waits, and the test ends it.
    XSECURELOCK_NO_COMPOSITE=1 XSECURELOCK_SAVER=saver_blank \
      xsecurelock >"$work/lock.log" 2>&1 &
    lock_pid=$!
    local deadline
    deadline=$(deadline_in 2)
    until locked; do
      if ! kill -0 "$lock_pid" 2>/dev/null || [ "$(date +%s%N)" -ge "$deadline" ]; then
        why="the locker did not lock within 2 s: $(tail -c 300 "$work/lock.log")"
        break
      fi
      sleep 0.05
    done
    if [ -z "$why" ]; then
      sleep 3
      locked || why="the locker lost the screen within 3 s: $(tail -c 300 "$work/lock.log")"
    fi
    kill -0 "$show_pid" 2>/dev/null || why="the show ended under the locker"
    stop_pid "$lock_pid"
    lock_pid=
    if [ -z "$why" ]; then
      xdotool key b
      if ! ended_within 3; then
        why="a key after the unlock did not end the show"
      elif [ "$status" -ne 0 ]; then
        why="status $status after the unlock: $(head -c 200 "$work/stderr")"
      fi
    fi
  fi
  [ -z "$why" ] && echo "$wm: locked over the show, and a key ended it after" ||
    fail "$wm: $why"
  stop_all
}

# The screensaver with the show running, OCTASCOPE_KEEP_AWAKE=$2 (0 or a word for on).
idle_try() {
  local wm=$1 awake=$2 why= state=off
  export OCTASCOPE_KEEP_AWAKE=$awake
  start_x
  "$python" -c 'from Xlib import X, display
d = display.Display(); d.set_screen_saver(2, 0, X.DefaultBlanking, X.DefaultExposures); d.sync()'
  if start_past_banner "$wm"; then
    # From the last key on: 4 s of no input.
    local deadline
    deadline=$(deadline_in 4)
    while [ "$(date +%s%N)" -lt "$deadline" ]; do
      state=$(screensaver)
      [ "$state" = on ] && break
      sleep 0.1
    done
    kill -0 "$show_pid" 2>/dev/null || why="the show ended while idle"
  fi
  unset OCTASCOPE_KEEP_AWAKE
  if [ -n "$why" ]; then
    fail "$wm, OCTASCOPE_KEEP_AWAKE='$awake': $why"
  elif [ "$awake" = 0 ] && [ "$state" != on ]; then
    fail "$wm: the screensaver stayed $state for 4 s idle while the show ran"
  elif [ "$awake" != 0 ] && [ "$state" = on ]; then
    fail "$wm: the screensaver came on with OCTASCOPE_KEEP_AWAKE=$awake"
  else
    echo "$wm, OCTASCOPE_KEEP_AWAKE='$awake': the screensaver was $state after 4 s idle"
  fi
  stop_all
}

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
for wm in none openbox; do
  lock_try "$wm"
  idle_try "$wm" 0
  idle_try "$wm" " Yes"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "show under a locker and the screensaver: all checks passed"
