#!/usr/bin/env bash
# The show ends on a key whatever the window manager does: on a fresh virtual X server a window
# manager (openbox, i3, metacity, fluxbox, or none) and the show start at the same moment, or the show 0.05 s or
# 0.5 s later, as a session's autostart does; once the banner is on the screen one key starts the
# animation and a second one ends the show with status 0, every time, and it never ends before. A
# manager that arrives after the show makes it full-screen and focused on its asking. The keyboard
# is free again once the show has ended.
# Usage: show_wm_test.sh path/to/octascope [TRIES [DELAYS [MANAGERS]]]: TRIES of each case (10 by
# default), the show DELAYS seconds after the manager ("0 0.05 0.5" by default), under each of
# MANAGERS ("none openbox i3 metacity fluxbox" by default).
set -uo pipefail
show=$1
tries=${2:-10}
delays=${3:-0 0.05 0.5}
managers=${4:-none openbox i3 metacity fluxbox}
source "$(dirname "$0")/show_common.sh"
source "$(dirname "$0")/show_x_common.sh"
require_tools Xvfb xdotool import convert xprop openbox i3 metacity fluxbox python3-xlib
# As in the show's other X tests: SDL unloads the GL stack at exit.
sanitizer_preload "$show" libGL.so.1 libGLX_mesa.so.0 '/usr/lib/*/dri/swrast_dri.so'

work=$(mktemp -d)
xvfb_pid= wm_pid= show_pid=
# Stops the show, the manager and the server of the last try.
stop_all() {
  [ -n "$show_pid" ] && { stop_pid "$show_pid" || fail "SIGTERM did not end the show"; }
  [ -n "$wm_pid" ] && stop_pid "$wm_pid"
  [ -n "$xvfb_pid" ] && stop_pid "$xvfb_pid"
  show_pid= wm_pid= xvfb_pid=
}
trap 'stop_all; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# i3's configuration, its sockets and logs in the test's folder; no bar.
cat >"$work/i3.config" <<EOF
# i3 config file (v4)
font pango:monospace 8
ipc-socket $work/i3.sock
EOF
mkdir -m 700 "$work/runtime"
# fluxbox's resources in the test's folder: no toolbar, no slit.
printf 'session.screen0.toolbar.visible: false\nsession.screen0.slit.autoHide: true\n' \
  >"$work/fluxbox-init"

start_wm() {
  case $1 in
    openbox) HOME=$work openbox --sm-disable >"$work/wm.log" 2>&1 & wm_pid=$! ;;
    i3) HOME=$work XDG_RUNTIME_DIR=$work/runtime i3 -c "$work/i3.config" --shmlog-size 0 \
          >"$work/wm.log" 2>&1 & wm_pid=$! ;;
    # Without a session bus or compositing, as a bare X session starts it.
    metacity) HOME=$work XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=disabled: \
                metacity --sm-disable --no-composite >"$work/wm.log" 2>&1 & wm_pid=$! ;;
    fluxbox) HOME=$work fluxbox -rc "$work/fluxbox-init" >"$work/wm.log" 2>&1 & wm_pid=$! ;;
  esac
}
start_show() {
  run_show </dev/null >"$work/stdout" 2>"$work/stderr" &
  show_pid=$!
}
# The show's window is full-screen and has the input focus (under a manager).
fullscreen_focused() {
  local id
  id=$(xdotool search --name '^Octascope$' 2>/dev/null | head -1)
  [ -n "$id" ] && xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN &&
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]
}

# One try: manager $1 ("none" for none), the show $2 seconds after it. Counts it in $ended when
# the second key ended the show with status 0.
try() {
  local wm=$1 delay=$2 why=
  start_x
  [ "$wm" != none ] && start_wm "$wm"
  [ "$delay" != 0 ] && sleep "$delay"
  start_show
  local deadline=$((SECONDS + 10))
  until banner_shown; do
    [ "$SECONDS" -lt "$deadline" ] || { why="no banner within 10 s"; break; }
    sleep 0.05
  done
  if [ -z "$why" ]; then
    xdotool key a
    sleep 0.3
    if ! kill -0 "$show_pid" 2>/dev/null; then
      wait "$show_pid"; status=$?; show_pid=
      why="ended before the second key, status $status: $(head -c 200 "$work/stderr")"
    fi
  fi
  if [ -z "$why" ]; then
    xdotool key b
    if ! ended_within 3; then
      why="still running 3 s after two keys"
    elif [ "$status" -ne 0 ]; then
      why="status $status: $(head -c 200 "$work/stderr")"
    fi
  fi
  if [ -z "$why" ]; then
    ended=$((ended + 1))
    [ "$(keyboard_free)" = free ] || fail "$wm, $delay s: the keyboard is held after the end"
  else
    fail "$wm, $delay s: $why"
  fi
  stop_all
}

# A manager that arrives 0.5 s after the show: the show asks it for full screen and the focus.
late_manager() {
  local wm=$1
  start_x
  start_show
  local deadline=$((SECONDS + 10))
  until banner_shown || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  start_wm "$wm"
  deadline=$((SECONDS + 5))
  until fullscreen_focused || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
  fullscreen_focused || fail "$wm after the show: not full-screen and focused within 5 s"
  kill -TERM "$show_pid"
  ended_within 3 || fail "$wm after the show: SIGTERM did not end it"
  [ "$(keyboard_free)" = free ] || fail "$wm after the show: the keyboard is held after SIGTERM"
  stop_all
}

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
summary=
for wm in $managers; do
  for delay in $([ "$wm" = none ] && echo 0 || echo "$delays"); do
    ended=0
    for _ in $(seq "$tries"); do try "$wm" "$delay"; done
    summary+="$wm, show $delay s after: $ended of $tries ended on a key"$'\n'
  done
  [ "$wm" != none ] && late_manager "$wm"
done
printf '%s' "$summary"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "show under window managers: all checks passed"
