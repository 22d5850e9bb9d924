#!/usr/bin/env bash
# The saver end to end under a virtual X server, in windows this test makes as a daemon would: the
# window named in hex and in decimal by XSCREENSAVER_WINDOW under --root and -root, by
# --window-id, a window with alpha, a resize, SIGTERM, the window destroyed, the X server gone, its own window and its
# keys, the shared memory segment, and the command-line mistakes.
# Usage: saver_e2e_test.sh path/to/octascope-saver
set -uo pipefail
saver=$1
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib xdotool
start_xvfb 1600x1200
start_helper

saver_pid=
start_saver() {
  "$saver" "$@" </dev/null >"$work/stdout" 2>"$work/stderr" &
  saver_pid=$!
  started_pids+=("$saver_pid")
}
# The show has begun in window $1's area X Y W H: lit pixels in many colours.
showing() {
  [ "$(x lit "$@")" -ge 400 ] && [ "$(x colours "$@")" -ge 8 ]
}
# Stops the saver with SIGTERM: status 0 within a second.
stop_saver() {
  kill -TERM "$saver_pid"
  if ended_within "$saver_pid" 1; then
    [ "$status" -eq 0 ] || fail "$1: SIGTERM ended it with status $status"
  else
    fail "$1: still running a second after SIGTERM"
  fi
  [ ! -s "$work/stdout" ] || fail "$1: wrote to stdout: $(head -c 200 "$work/stdout")"
}
# The segments this saver created, in the system's list of shared memory.
segments_of() { awk -v pid="$1" 'NR > 1 && $5 == pid' /proc/sysvipc/shm | wc -l; }

# --- Named in hex by the variable under --root: the picture fills the 400x300 window, nothing is
# drawn outside it, and the window's keys and buttons are left to its owner.
a=$(x create 50 40 400 300)
b=$(x create 600 40 400 300)
XSCREENSAVER_WINDOW=$(printf '0x%x' "$a") start_saver --root --seed 7
poll 10 showing "$a" 0 0 400 300 || fail "hex --root: no picture in the window within 10 s"
[ "$(x lit "$b" 0 0 400 300)" -eq 0 ] || fail "hex --root: drew into another window"
[ "$(x lit root 0 0 1600 40)" -eq 0 ] || fail "hex --root: drew on the root window"
masks=$(x masks "$a")
# KeyPress 1<<0, KeyRelease 1<<1, ButtonPress 1<<2, ButtonRelease 1<<3, PointerMotion 1<<6
(( (masks & 0x4f) == 0 )) || fail "hex --root: selected input events on a foreign window ($masks)"
[ "$(x grab)" = free ] || fail "hex --root: the keyboard or the pointer is grabbed: $(x grab)"
[ "$(segments_of "$saver_pid")" -ge 1 ] || fail "hex --root: no shared memory segment in use"
stop_saver "hex --root"
sleep 0.3
[ "$(segments_of "$saver_pid")" -eq 0 ] || fail "hex --root: its shared memory outlived it"

# --- Named in decimal under -root, drawn with XPutImage; then the window grows and the new area
# shows the picture, twice as large; then the window is destroyed and the saver ends by itself.
OCTASCOPE_NO_SHM=1 XSCREENSAVER_WINDOW=$b start_saver -root
poll 10 showing "$b" 0 0 400 300 || fail "decimal -root: no picture in the window within 10 s"
[ "$(segments_of "$saver_pid")" -eq 0 ] || fail "without shared memory: a segment was made"
x move "$b" 0 200 1280 960 >/dev/null
# The grown window holds the picture at twice its size: lit beyond the old 400x300 on all sides
# of the centre.
grown() { showing "$b" 640 480 640 480 && showing "$b" 0 0 640 480; }
poll 10 grown || fail "resize: the new area does not show the picture"
x destroy "$b" >/dev/null
if ended_within "$saver_pid" 3; then
  [ "$status" -eq 0 ] || fail "window destroyed: status $status"
else
  fail "window destroyed: still running after 3 s"
fi
grep -q . "$work/stderr" && fail "window destroyed: it complained: $(head -3 "$work/stderr")"

# --- --window-id wins over the variable; the saver gets no key from the keyboard either.
c=$(x create 100 400 200 150)
x clear "$a" >/dev/null
XSCREENSAVER_WINDOW=$a start_saver --root --window-id "$(printf '0x%x' "$c")"
poll 10 showing "$c" 0 0 200 150 || fail "--window-id: no picture in the 200x150 window"
[ "$(x lit "$a" 0 0 400 300)" -eq 0 ] || fail "--window-id: drew into the variable's window"
stop_saver "--window-id"
x destroy "$c" >/dev/null

# --- A window with an alpha channel, as a compositing daemon may make: the picture is opaque.
d=$(x create32 300 500 320 240)
start_saver --window-id "$d"
poll 10 showing "$d" 0 0 320 240 || fail "depth 32: no picture"
[ "$(x clear_alpha "$d" 0 0 320 240)" -eq 0 ] || fail "depth 32: the picture is not opaque"
stop_saver "depth 32"
x destroy "$d" >/dev/null

# --- Alone: its own 640x480 window titled "Octascope"; other keys do nothing, q, Escape and a
# close each end it with 0.
for ending in q Escape close; do
  start_saver --speed 40000
  own=
  find_own() { own=$(xdotool search --name '^Octascope$' 2>/dev/null | head -1); [ -n "$own" ]; }
  if ! poll 10 find_own; then
    fail "own window ($ending): no window titled Octascope"
    stop_saver "own window"
    continue
  fi
  [ "$(x size "$own")" = "640 480" ] || fail "own window: its size is $(x size "$own")"
  poll 10 showing "$own" 0 0 640 480 || fail "own window: no picture"
  xdotool mousemove 300 200
  xdotool key a space Return
  sleep 0.5
  kill -0 "$saver_pid" 2>/dev/null || fail "own window: a key other than q or Escape ended it"
  if [ "$ending" = close ]; then x close "$own" >/dev/null; else xdotool key "$ending"; fi
  if ended_within "$saver_pid" 1; then
    [ "$status" -eq 0 ] || fail "own window: $ending ended it with status $status"
  else
    fail "own window: $ending did not end it within a second"
    stop_saver "own window"
  fi
done

# --- Mistakes: one line on stderr and status 2.
for args in "--bogus" "--window-id 0xzz" "--window-id" "--seed 70000"; do
  # shellcheck disable=SC2086
  "$saver" $args </dev/null >/dev/null 2>"$work/stderr"
  status=$?
  [ "$status" -eq 2 ] || fail "$args: status $status, not 2"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$args: stderr is not one line: $(cat "$work/stderr")"
done
XSCREENSAVER_WINDOW=0x3fffff1 "$saver" --root </dev/null >/dev/null 2>"$work/stderr"
status=$?
[ "$status" -eq 2 ] || fail "a window that does not exist: status $status, not 2"
[ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "a window that does not exist: $(cat "$work/stderr")"
"$saver" -install -noinstall -visual default -fps -no-fps --help >/dev/null 2>&1 ||
  fail "the standard options that mean nothing here are refused"

# --- The root window, then the X server goes: the saver ends by itself within a second, without a core dump.
# The root window first: 1600x1200 is 2.5 times the picture, where 2 would fill only 80 %, so the
# picture fills the screen, scaled by area. The show draws in the frame's middle 480x480, so in
# time its light reaches the top rows and x = 200 to 320, where a picture twice enlarged would
# leave black.
start_saver --root
poll 10 showing root 0 0 1600 1200 || fail "root window: no picture"
beyond_twice() { [ "$(x lit root 200 0 120 1200)" -gt 0 ] && [ "$(x lit root 0 0 1600 120)" -gt 0 ]; }
poll 20 beyond_twice || fail "root window: the picture does not fill the screen"
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
if ended_within "$saver_pid" 1; then
  [ "$status" -lt 128 ] || fail "server gone: ended by signal $((status - 128))"
else
  fail "server gone: still running a second later"
fi

finish "saver end to end"
