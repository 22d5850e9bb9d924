# What the show's tests under a virtual X server share, sourced by them after show_common.sh:
# starting the server, stopping what a test started, and what the screen and the keyboard show.
# They keep their files in $work, the server's pid in $xvfb_pid and the show's in $show_pid.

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
# A fresh virtual X server on a display of its own, as DISPLAY, of the size $1 (640x480 unless
# given), in place of the one this test started before; black, so that only what the show draws
# is lit.
start_x() {
  [ -n "${xvfb_pid:-}" ] && stop_pid "$xvfb_pid"
  : >"$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-640x480}x24" -br -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(cat "$work/display")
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
