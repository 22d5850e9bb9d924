#!/usr/bin/env bash
# The saver end to end under a virtual X server, in windows this test makes as a daemon would:
# the picture of a known seed against the renderer's, in a window named in hex and in decimal by
# XSCREENSAVER_WINDOW under --root and -root, by --window-id, in a window with alpha, after a
# resize, in a preview, in its own window, on the root window, in a window far larger than the
# screen; the borders repainted after an Expose; the rates drawn (-fps) and the time between
# presents (-delay); SIGTERM, the window destroyed, the X server gone; its own window's keys; the
# shared memory segment; and the command-line mistakes.
# Usage: saver_e2e_test.sh path/to/octascope-saver path/to/octascope-render
set -uo pipefail
saver=$1
render=$2
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib xdotool convert
# The screen holds the picture twice enlarged, centred at (40, 30): a whole factor that fills it
# nearly, so the picture is made of plain 2x2 blocks.
start_xvfb 1360x1020
start_helper

# The renderer's picture of seed 7 after 20000 frames, at scales 1 and 2. A saver started by
# `still` holds exactly that picture (OCTASCOPE_SAVER_STILL), so what it draws is compared with
# it pixel for pixel.
seed=7
frames=20000
for k in 1 2; do
  "$render" --seed $seed --frames $frames --scale $k --png "$work/picture$k.png" 2>"$work/stderr" ||
    { fail "the renderer made no picture: $(cat "$work/stderr")"; finish "saver end to end"; }
done

saver_pid=
start_saver() {
  "$saver" "$@" </dev/null >"$work/stdout" 2>"$work/stderr" &
  saver_pid=$!
  started_pids+=("$saver_pid")
}
still() { OCTASCOPE_SAVER_STILL=$frames start_saver --seed $seed "$@"; }
# Window $1's area X Y W H ($2 to $5) holds the renderer's picture at scale $6 from its pixel
# ($7, $8), 0 0 by default.
pictured() {
  convert "$work/picture$6.png" -crop "$4x$5+${7:-0}+${8:-0}" +repage -depth 8 \
    "rgb:$work/expected.rgb" &&
    [ "$(x dump "$1" "$2" "$3" "$4" "$5" "$work/seen.rgb")" = ok ] &&
    cmp -s "$work/expected.rgb" "$work/seen.rgb"
}
# The picture at scale 1 fills window $1's area X Y W H: a window too small for it shows it
# shrunk, which is not pixel for pixel the renderer's; each quarter of the area holds some of it.
fills() {
  local qw=$(($4 / 2)) qh=$(($5 / 2)) qx qy
  for qx in "$2" $(($2 + qw)); do
    for qy in "$3" $(($3 + qh)); do
      [ "$(x lit "$1" "$qx" "$qy" "$qw" "$qh")" -ge $((qw * qh / 10)) ] || return 1
    done
  done
}
# Stops the saver with SIGTERM: status 0 within $2 seconds (one by default).
stop_saver() {
  kill -TERM "$saver_pid"
  if ended_within "$saver_pid" "${2:-1}"; then
    [ "$status" -eq 0 ] || fail "$1: SIGTERM ended it with status $status"
  else
    fail "$1: still running ${2:-1} s after SIGTERM"
    kill -KILL "$saver_pid"
  fi
  [ ! -s "$work/stdout" ] || fail "$1: wrote to stdout: $(head -c 200 "$work/stdout")"
}
# The segments this saver created, in the system's list of shared memory.
segments_of() { awk -v pid="$1" 'NR > 1 && $5 == pid' /proc/sysvipc/shm | wc -l; }

# --- Named in hex by the variable under --root: the picture fills the 640x480 window, nothing is
# drawn outside it, and the window's keys and buttons are left to its owner.
a=$(x create 50 40 640 480)
b=$(x create 700 40 640 480)
XSCREENSAVER_WINDOW=$(printf '0x%x' "$a") still --root
poll 10 pictured "$a" 0 0 640 480 1 || fail "hex --root: not the renderer's picture within 10 s"
[ "$(x lit "$b" 0 0 640 480)" -eq 0 ] || fail "hex --root: drew into another window"
[ "$(x lit root 0 0 1360 40)" -eq 0 ] || fail "hex --root: drew on the root window"
masks=$(x masks "$a")
# KeyPress 1<<0, KeyRelease 1<<1, ButtonPress 1<<2, ButtonRelease 1<<3, PointerMotion 1<<6
(( (masks & 0x4f) == 0 )) || fail "hex --root: selected input events on a foreign window ($masks)"
[ "$(x grab)" = free ] || fail "hex --root: the keyboard or the pointer is grabbed: $(x grab)"
[ "$(segments_of "$saver_pid")" -ge 1 ] || fail "hex --root: no shared memory segment in use"
stop_saver "hex --root"
sleep 0.3
[ "$(segments_of "$saver_pid")" -eq 0 ] || fail "hex --root: its shared memory outlived it"

# --- Named in decimal under -root, drawn with XPutImage; then the window grows to 1280x960 and
# shows the picture twice as large; then the window is destroyed and the saver ends by itself.
OCTASCOPE_NO_SHM=1 XSCREENSAVER_WINDOW=$b still -root
poll 10 pictured "$b" 0 0 640 480 1 || fail "decimal -root: not the renderer's picture"
[ "$(segments_of "$saver_pid")" -eq 0 ] || fail "without shared memory: a segment was made"
x move "$b" 40 30 1280 960 >/dev/null
poll 10 pictured "$b" 0 0 1280 960 2 || fail "resize: not the picture at twice its size"
x destroy "$b" >/dev/null
if ended_within "$saver_pid" 3; then
  [ "$status" -eq 0 ] || fail "window destroyed: status $status"
else
  fail "window destroyed: still running after 3 s"
fi
grep -q . "$work/stderr" && fail "window destroyed: it complained: $(head -3 "$work/stderr")"

# --- --window-id wins over the variable, here a 200x150 preview; the saver gets no key from the
# keyboard either.
c=$(x create 100 540 200 150)
x clear "$a" >/dev/null
XSCREENSAVER_WINDOW=$a still --root --window-id "$(printf '0x%x' "$c")"
poll 10 fills "$c" 0 0 200 150 || fail "--window-id: no picture in the 200x150 window"
[ "$(x lit "$a" 0 0 640 480)" -eq 0 ] || fail "--window-id: drew into the variable's window"
stop_saver "--window-id"
x destroy "$c" >/dev/null
x destroy "$a" >/dev/null

# --- A window with an alpha channel, as a compositing daemon may make: the picture, opaque.
d=$(x create32 700 520 640 480)
still --window-id "$d"
poll 10 pictured "$d" 0 0 640 480 1 || fail "depth 32: not the renderer's picture"
[ "$(x clear_alpha "$d" 0 0 640 480)" -eq 0 ] || fail "depth 32: the picture is not opaque"
stop_saver "depth 32"
x destroy "$d" >/dev/null

# --- Its borders repainted after an Expose: in an 800x480 window with no background, what a
# window on top left in the border stays until the saver paints it black again.
e=$(x create 0 0 800 480 none)
still --window-id "$e"
poll 10 pictured "$e" 80 0 640 480 1 || fail "expose: not the renderer's picture"
cover=$(x create 0 0 300 480 white)
x destroy "$cover" >/dev/null
border_black() { [ "$(x lit "$e" 0 0 80 480)" -eq 0 ]; }
poll 3 border_black || fail "expose: the border is not repainted after an Expose"
pictured "$e" 80 0 640 480 1 || fail "expose: the picture is not redrawn"
stop_saver "expose"
x destroy "$e" >/dev/null

# --- -fps: the rates in the picture's bottom-left corner, two lines of white on black 4 pixels
# from it ("60.0 presents/s", "0 frames/s" for a still picture), the rest of the picture untouched.
f=$(x create 50 40 640 480)
still --window-id "$f" -fps
caption() { [ "$(x colours "$f" 4 444 80 32)" -eq 2 ] && [ "$(x lit "$f" 4 444 80 32)" -ge 200 ]; }
poll 5 caption || fail "-fps: no rates in the corner"
pictured "$f" 0 0 640 440 1 && pictured "$f" 200 440 440 40 1 200 440 ||
  fail "-fps: the picture beside the rates is not the renderer's"
stop_saver "-fps"

# --- -delay: half a second between presents, so the picture seen changes about twice a second;
# without it, at each look.
# How often window $1's middle changed in $2 looks a tenth of a second apart, in $changed; the
# whole seconds they took, rounded up, in $elapsed.
count_changes() {
  local last= now start
  changed=0
  start=$(date +%s%N)
  for _ in $(seq "$2"); do
    x dump "$1" 240 180 160 120 "$work/look.rgb" >/dev/null
    now=$(md5sum <"$work/look.rgb")
    [ -n "$last" ] && [ "$now" != "$last" ] && changed=$((changed + 1))
    last=$now
    sleep 0.1
  done
  elapsed=$((($(date +%s%N) - start) / 1000000000 + 1))
}
for delay in 500000 0; do
  start_saver --window-id "$f" --seed $seed -delay $delay
  poll 10 fills "$f" 0 0 640 480 || fail "-delay $delay: no picture"
  count_changes "$f" 20
  if [ $delay -gt 0 ]; then
    [ "$changed" -le $((elapsed * 2 + 1)) ] || fail "-delay $delay: $changed changes in $elapsed s"
  else
    [ "$changed" -ge 15 ] || fail "-delay $delay: only $changed changes in 19 looks"
  fi
  stop_saver "-delay $delay"
done
x destroy "$f" >/dev/null

# --- A window far larger than the screen, centred on it: the picture is drawn at the screen's
# size (so still twice enlarged), and SIGTERM ends the saver at once, through shared memory and
# without, where presenting an image of the window's size took longer than a refresh.
huge=$(x create $((680 - 4096)) $((510 - 3072)) 8192 6144)
still --window-id "$huge"
poll 10 pictured root 40 30 1280 960 2 || fail "8192x6144: not the picture at the screen's size"
stop_saver "8192x6144"
for shm in yes no; do
  if [ $shm = yes ]; then start_saver --window-id "$huge"; else
    OCTASCOPE_NO_SHM=1 start_saver --window-id "$huge"
  fi
  poll 10 fills root 40 30 1280 960 || fail "8192x6144 (shared memory: $shm): no picture"
  sleep 1
  stop_saver "8192x6144 (shared memory: $shm)" 0.2
done
x destroy "$huge" >/dev/null

# --- Alone: its own 640x480 window titled "Octascope", with the picture; the show moves on;
# other keys do nothing, q, Escape and a close each end it with 0.
own=
find_own() { own=$(xdotool search --name '^Octascope$' 2>/dev/null | head -1); [ -n "$own" ]; }
still
if poll 10 find_own; then
  [ "$(x size "$own")" = "640 480" ] || fail "own window: its size is $(x size "$own")"
  poll 10 pictured "$own" 0 0 640 480 1 || fail "own window: not the renderer's picture"
else
  fail "own window: no window titled Octascope"
fi
stop_saver "own window"
for ending in q Escape close; do
  start_saver --speed 40000
  if ! poll 10 find_own; then
    fail "own window ($ending): no window titled Octascope"
    stop_saver "own window"
    continue
  fi
  poll 10 fills "$own" 0 0 640 480 || fail "own window ($ending): no picture"
  x dump "$own" 0 0 640 480 "$work/before.rgb" >/dev/null
  xdotool mousemove 300 200
  xdotool key a space Return
  sleep 0.5
  kill -0 "$saver_pid" 2>/dev/null || fail "own window: a key other than q or Escape ended it"
  x dump "$own" 0 0 640 480 "$work/after.rgb" >/dev/null
  cmp -s "$work/before.rgb" "$work/after.rgb" && fail "own window ($ending): the show stands still"
  if [ "$ending" = close ]; then x close "$own" >/dev/null; else xdotool key "$ending"; fi
  if ended_within "$saver_pid" 1; then
    [ "$status" -eq 0 ] || fail "own window: $ending ended it with status $status"
  else
    fail "own window: $ending did not end it within a second"
    stop_saver "own window"
  fi
done

# --- Mistakes: one line on stderr and status 2.
mistakes=(
  "--bogus"
  "--window-id 0xzz"
  "--window-id"
  "--seed 70000"
  "-delay 1000001"
  "-delay -1"
)
for args in "${mistakes[@]}"; do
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
OCTASCOPE_SAVER_STILL=10x "$saver" </dev/null >/dev/null 2>"$work/stderr"
status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] ||
  fail "a still picture of 10x frames: status $status, $(cat "$work/stderr")"
"$saver" -install -noinstall -visual default -fps -no-fps --help >/dev/null 2>&1 ||
  fail "the standard options that mean nothing here are refused"

# --- The root window: the picture twice enlarged, centred on black. Then, with the show running,
# the X server goes: a failure, so status 1 and one line, within a second.
still --root
poll 10 pictured root 40 30 1280 960 2 || fail "root window: not the renderer's picture"
[ "$(x lit root 0 0 1360 30)" -eq 0 ] && [ "$(x lit root 0 0 40 1020)" -eq 0 ] ||
  fail "root window: the picture is not centred on black"
stop_saver "root window"
start_saver --root
poll 10 fills root 40 30 1280 960 || fail "root window: no picture"
kill "$helper_pid"; wait "$helper_pid" 2>/dev/null; helper_pid=
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
if ended_within "$saver_pid" 1; then
  [ "$status" -eq 1 ] || fail "server gone: status $status, not 1"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q "connection to the display was lost" "$work/stderr" ||
    fail "server gone: not the one line: $(head -c 300 "$work/stderr")"
else
  fail "server gone: still running a second later"
fi

finish "saver end to end"
