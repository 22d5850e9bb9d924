#!/usr/bin/env bash
# The show follows what stands for the window manager on a fresh virtual X server each time
# (show_desk.py plays the manager):
# - a manager that ended, leaving its check window's name on the root, is no manager: the show
#   takes the focus itself, lets the keyboard go, and keys end it after the settling is over;
# - a manager that comes while the show runs, and does not take its window over, is asked for the
#   full screen and for the focus, and once it gives the focus a key ends the show;
# - a manager that is starting drops the show's map requests for a second: the show asks again
#   and its banner comes once the manager is gone.
# Usage: show_desk_test.sh path/to/octascope
set -uo pipefail
show=$1
here=$(dirname "$0")
source "$here/show_common.sh"
source "$here/show_x_common.sh"
require_tools Xvfb xdotool import convert python3-xlib
# As in the show's other X tests: SDL unloads the GL stack at exit.
sanitizer_preload "$show" libGL.so.1 libGLX_mesa.so.0 '/usr/lib/*/dri/swrast_dri.so'

work=$(mktemp -d)
xvfb_pid= show_pid= desk_pid=
stop_all() {
  [ -n "$desk_pid" ] && stop_pid "$desk_pid"
  [ -n "$show_pid" ] && { stop_pid "$show_pid" || fail "SIGTERM did not end the show"; }
  [ -n "$xvfb_pid" ] && stop_pid "$xvfb_pid"
  desk_pid= show_pid= xvfb_pid=
}
trap 'stop_all; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_show() {
  run_show </dev/null >"$work/stdout" 2>"$work/stderr" &
  show_pid=$!
}
# Waits up to $1 seconds for the banner; false when it did not come.
banner_within() {
  local deadline=$((SECONDS + $1))
  until banner_shown; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
# Waits up to 5 s for the line $1 from the stand-in manager.
desk_said() {
  for _ in $(seq 100); do grep -qx "$1" "$work/desk.out" && return 0; sleep 0.05; done
  return 1
}
# Two keys end the show with status 0 within 3 s; the reason in $why where not.
two_keys_end() {
  xdotool key a
  sleep 0.3
  xdotool key b
  if ! ended_within 3; then
    why="still running 3 s after two keys"
  elif [ "$status" -ne 0 ]; then
    why="status $status: $(head -c 200 "$work/stderr")"
  fi
}

stale() {
  local why=
  start_x
  "$python" "$here/show_desk.py" stale
  start_show
  if ! banner_within 10; then
    why="no banner within 10 s"
  else
    # Past the settling: only the focus the show took itself brings it keys.
    sleep 3
    if [ "$(keyboard_free)" != free ]; then
      why="the keyboard is still held 3 s after the banner"
    else
      two_keys_end
    fi
  fi
  [ -z "$why" ] && echo "a manager's stale check window: keys end the show" ||
    fail "stale check window: $why"
  stop_all
}

late() {
  local why=
  start_x
  start_show
  if ! banner_within 10; then
    why="no banner within 10 s"
  else
    sleep 3
    "$python" "$here/show_desk.py" late >"$work/desk.out" 2>&1 &
    desk_pid=$!
    if ! desk_said named; then
      why="the stand-in manager did not start: $(head -c 200 "$work/desk.out")"
    elif ! desk_said active; then
      why="the show did not ask the manager that came for the focus"
    elif ! desk_said fullscreen; then
      why="the show did not ask the manager that came for the full screen"
    else
      two_keys_end
    fi
  fi
  [ -z "$why" ] && echo "a manager that comes later: asked for the focus and the full screen" ||
    fail "late manager: $why"
  stop_all
}

dropping() {
  local why=
  start_x
  "$python" "$here/show_desk.py" drop 1.2 >"$work/desk.out" 2>&1 &
  desk_pid=$!
  if ! desk_said redirecting; then
    why="the stand-in manager did not start: $(head -c 200 "$work/desk.out")"
  else
    start_show
    if ! desk_said dropped; then
      why="the show's map request did not reach the manager"
    elif ! banner_within 5; then
      why="no banner within 5 s of a dropped map"
    else
      two_keys_end
    fi
  fi
  [ -z "$why" ] && echo "a dropped map: asked again, and the banner came" ||
    fail "dropped map: $why"
  stop_all
}

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
stale
late
dropping

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "show and its window manager's stand-ins: all checks passed"
