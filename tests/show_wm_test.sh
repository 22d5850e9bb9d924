#!/usr/bin/env bash
# The show ends on a key whatever the window manager does: on a fresh virtual X server a window
# manager (openbox, i3, or none) and the show start at the same moment, or the show 0.05 s or
# 0.5 s later, as a session's autostart does; once the banner is on the screen one key starts the
# animation and a second one ends the show with status 0, every time. A manager that arrives
# after the show makes it full-screen and focused on its asking. The keyboard is free again once
# the show has ended.
# Usage: show_wm_test.sh path/to/octascope [TRIES [DELAYS]]: TRIES of each case (10 by default),
# the show DELAYS seconds after the manager ("0 0.05 0.5" by default).
set -uo pipefail
show=$1
tries=${2:-10}
delays=${3:-0 0.05 0.5}
source "$(dirname "$0")/show_common.sh"
require_tools Xvfb xdotool import convert xprop openbox i3 python3-xlib
# As in the show's other X tests: SDL unloads the GL stack at exit.
sanitizer_preload "$show" libGL.so.1 libGLX_mesa.so.0 '/usr/lib/*/dri/swrast_dri.so'

work=$(mktemp -d)
xvfb_pid= wm_pid= show_pid=
# Whether process $1 has ended: gone, or dead and not yet collected.
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}
# Stops process $1 by SIGTERM, or SIGKILL when that has not ended it within 3 s (then false).
stop_pid() {
  kill "$1" 2>/dev/null
  for _ in $(seq 60); do ended "$1" && break; sleep 0.05; done
  local gone=0
  ended "$1" || { gone=1; kill -KILL "$1" 2>/dev/null; }
  wait "$1" 2>/dev/null
  return $gone
}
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

# A fresh virtual X server on a display of its own, as DISPLAY; black, so that only what the show
# draws is lit.
start_x() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 640x480x24 -br -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display")
}
start_wm() {
  case $1 in
    openbox) HOME=$work openbox --sm-disable >"$work/wm.log" 2>&1 & wm_pid=$! ;;
    i3) HOME=$work XDG_RUNTIME_DIR=$work/runtime i3 -c "$work/i3.config" --shmlog-size 0 \
          >"$work/wm.log" 2>&1 & wm_pid=$! ;;
  esac
}
start_show() {
  run_show </dev/null >"$work/stdout" 2>"$work/stderr" &
  show_pid=$!
}
# The banner is on the screen: its light grey text (170) in many pixels.
banner_shown() {
  import -window root "$work/shot.png" 2>/dev/null &&
    [ "$(convert "$work/shot.png" -fill black +opaque '#aaaaaa' -fill white -opaque '#aaaaaa' \
           -colorspace gray -format '%[fx:round(mean*w*h)]' info:)" -gt 1000 ]
}
# Waits up to $1 seconds (fractions allowed) for the show to end; its status is then in $status.
ended_within() {
  local deadline
  deadline=$(($(date +%s%N) + $(awk -v s="$1" 'BEGIN { printf "%.0f", s * 1e9 }')))
  while kill -0 "$show_pid" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
  wait "$show_pid"; status=$?; show_pid=
  return 0
}
# Whether the keyboard can be grabbed by another client.
keyboard_free() {
  "$python" -c 'from Xlib import X, display
d = display.Display(); r = d.screen().root
ok = r.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess
d.ungrab_keyboard(X.CurrentTime); d.sync(); print("free" if ok else "taken")'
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
for wm in none openbox i3; do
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
