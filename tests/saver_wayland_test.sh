#!/usr/bin/env bash
# The saver on Wayland, under sway's headless outputs (sway as an unprivileged user when the test
# runs as root), pictures taken by grim and keys typed by wtype. With --layer background a still's
# picture in its box is the X saver's at the same size, pixel for pixel, black around it: at
# 1280x720 (scaled by area, at scale 1 and 2), after the output turns 1920x1080 (twice its size), and on a second
# output while it is there; a running show's picture changes; SIGTERM, SIGINT and SIGHUP end it
# at once with status 0. With --layer overlay a key, a pointer move or a click ends it with status
# 0, also when the idle daemon started it. A display that is no compositor, a compositor without
# the layer shell, and the compositor going away, are one line and status 1.
# With "gentle" after the programs, the gentle picture's shots, thirty a second, pass the flash
# count instead, and the plain picture's do not.
# Usage: saver_wayland_test.sh path/to/octascope-saver path/to/flash_count path/to/wayland_pointer
#        [gentle]
set -uo pipefail
saver=$1
count=$2
pointer=$3
part=${4:-}
source "$(dirname "$0")/saver_common.sh"
require_tools sway swaymsg swayidle wtype grim setpriv convert python3
[ -n "$part" ] || require_tools Xvfb python3-xlib
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$work"  # the way through to the compositor's folder, nothing more
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
unset DISPLAY

# start_sway NAME WxH: a compositor with one headless output of that size, its runtime folder
# and configuration its user's own; sets WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK, and
# $sway_pid.
start_sway() {
  local runtime=$work/$1
  mkdir -m 700 "$runtime"
  echo "output HEADLESS-1 resolution $2" >"$runtime/config"
  [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$runtime"
  env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$runtime/config" \
    >"$work/$1.log" 2>&1 &
  sway_pid=$!
  started_pids+=("$sway_pid")
  local socket= ipc=
  for _ in $(seq 100); do
    socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -1)
    ipc=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*' -type s | head -1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    sleep 0.05
  done
  if [ -z "$socket" ] || [ -z "$ipc" ]; then
    echo "FAIL: sway did not start: $(tail -c 500 "$work/$1.log")"
    exit 1
  fi
  export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
}

# shot OUTPUT: the output's picture in $work/shot.png. lit [GEOMETRY]: how many of its pixels
# (of the area) are not black.
shot() { grim -o "$1" "$work/shot.png" 2>/dev/null; }
lit() {
  convert -precision 10 "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace gray -threshold 0 \
    -format '%[fx:round(mean*w*h)]' info:
}
# shown OUTPUT BOX: the picture is drawn in the box of the output.
shown() { shot "$1" && [ "$(lit "$2")" -gt 1000 ]; }
# Whether the saver $1 is still running.
running() { kill -0 "$1" 2>/dev/null; }

seed=7
frames=20000

# The gentle picture and the plain one, shot at a steady rate for some seconds from 640x480.
if [ "$part" = gentle ]; then
  start_sway gentle 640x480
  recorded() {  # name, saver arguments
    local name=$1 pid
    "$saver" --layer background --seed 4242 "${@:2}" </dev/null >/dev/null 2>"$work/$name.err" &
    pid=$!
    started_pids+=("$pid")
    poll 10 shown HEADLESS-1 640x480+0+0 || fail "$name: no picture within 10 s"
    # Thirty shots a second for six seconds, each on its tick; those that missed it are told.
    local late=0 start tick now due
    start=$(date +%s%N)
    for tick in $(seq 100 279); do
      due=$((start + (tick - 100) * 1000000000 / 30))
      now=$(date +%s%N)
      [ "$now" -le $((due + 15000000)) ] || late=$((late + 1))
      [ "$now" -ge "$due" ] || sleep "$(awk -v n=$((due - now)) 'BEGIN { printf "%.4f", n / 1e9 }')"
      grim -o HEADLESS-1 -t ppm "$work/$name-$tick.ppm" 2>/dev/null
    done
    for tick in $(seq 100 279); do convert "$work/$name-$tick.ppm" -depth 8 bgra:-; done \
      >"$work/$name.frames"
    "$count" 640 480 30 <"$work/$name.frames" >"$work/$name.verdict"
    status=$?
    kill -TERM "$pid"
    wait "$pid"
    echo "$name: $late of 180 shots late: $(cat "$work/$name.verdict")"
  }
  recorded gentle --gentle
  [ "$status" = 0 ] || fail "--gentle: $(cat "$work/gentle.verdict")"
  recorded plain
  [ "$status" = 3 ] || fail "without --gentle the pictures pass: $(cat "$work/plain.verdict")"
  finish "saver on Wayland, gentle"
fi

# The X saver's still in a window of each size, the picture's box as 3 bytes a pixel.
start_xvfb 1920x1080
start_helper
x_picture() {  # WxH BOX_X BOX_Y BOX_W BOX_H FILE
  local win pid
  win=$(x create 0 0 "${1%x*}" "${1#*x}")
  OCTASCOPE_SAVER_STILL=$frames "$saver" --seed $seed --window-id "$win" </dev/null \
    >/dev/null 2>"$work/x.err" &
  pid=$!
  started_pids+=("$pid")
  drawn() { [ "$(x lit "$win" "$2" "$3" "$4" "$5")" -gt 1000 ]; }
  poll 10 drawn "$@" || fail "the X saver drew nothing in $1: $(cat "$work/x.err")"
  sleep 0.3
  [ "$(x dump "$win" "$2" "$3" "$4" "$5" "$6")" = ok ] || fail "no dump of the X saver at $1"
  kill -TERM "$pid"
  wait "$pid"
  x destroy "$win" >/dev/null
}
x_picture 1280x720 160 0 960 720 "$work/x720.rgb"
x_picture 1920x1080 320 60 1280 960 "$work/x1080.rgb"
kill "$xvfb_pid"
unset DISPLAY

# same OUTPUT W H BOX_X BOX_Y BOX_W BOX_H EXPECTED NAME: within 10 s the output is W x H, its
# picture in its box the expected one, and black around it.
matches() {
  local out=$1 w=$2 h=$3 box="$6x$7+$4+$5" expected=$8
  shot "$out" || { why="no shot"; return 1; }
  [ "$(convert "$work/shot.png" -format '%wx%h' info:)" = "${w}x$h" ] ||
    { why="the output is not ${w}x$h"; return 1; }
  convert "$work/shot.png" -crop "$box" +repage -depth 8 "rgb:$work/seen.rgb"
  cmp -s "$work/seen.rgb" "$expected" ||
    { why="the picture is not the X saver's: $(cmp "$work/seen.rgb" "$expected" 2>&1 | head -1)"; return 1; }
  [ "$(lit)" -eq "$(lit "$box")" ] || { why="lit outside the picture's box"; return 1; }
}
same() {
  why=
  poll 10 matches "$@" || fail "$9: $why"
}

start_sway main 1280x720
OCTASCOPE_SAVER_STILL=$frames "$saver" --seed $seed --layer background </dev/null \
  >"$work/stdout" 2>"$work/stderr" &
pid=$!
started_pids+=("$pid")
if poll 10 shown HEADLESS-1 960x720+160+0; then
  same HEADLESS-1 1280 720 160 0 960 720 "$work/x720.rgb" "1280x720"
  # At scale 2 the output's pixels are the same, its surfaces half as many points.
  swaymsg output HEADLESS-1 scale 2 >/dev/null
  same HEADLESS-1 1280 720 160 0 960 720 "$work/x720.rgb" "1280x720 at scale 2"
  swaymsg output HEADLESS-1 scale 1 >/dev/null
  # A second output, the same picture on it; then gone again, and the first still drawn.
  swaymsg create_output >/dev/null
  swaymsg output HEADLESS-2 resolution 1280x720 >/dev/null
  same HEADLESS-2 1280 720 160 0 960 720 "$work/x720.rgb" "a second output"
  swaymsg output HEADLESS-2 disable >/dev/null
  # The output's new size, its picture made again for it.
  swaymsg output HEADLESS-1 resolution 1920x1080 >/dev/null
  same HEADLESS-1 1920 1080 320 60 1280 960 "$work/x1080.rgb" "1920x1080"
else
  fail "no picture on the output within 10 s"
fi
running "$pid" || fail "the saver ended on its own: $(cat "$work/stderr")"
kill -TERM "$pid"
ended_within "$pid" 0.2 || fail "still running 0.2 s after SIGTERM"
[ "${status:-}" = 0 ] || fail "SIGTERM: status ${status:-none}"
[ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ] ||
  fail "the saver wrote: $(cat "$work/stdout" "$work/stderr")"

# The other ending signals, each on a saver at work, whose picture changes as the show runs.
changed() { shot HEADLESS-1 && ! cmp -s "$work/shot.png" "$work/first.png"; }
for signal in INT HUP; do
  "$saver" --layer background </dev/null >/dev/null 2>"$work/stderr" &
  pid=$!
  started_pids+=("$pid")
  poll 10 shown HEADLESS-1 1280x960+320+60 || fail "SIG$signal: no picture within 10 s"
  cp "$work/shot.png" "$work/first.png"
  poll 10 changed || fail "SIG$signal: the picture stays as it was"
  kill -"$signal" "$pid"
  status=
  ended_within "$pid" 0.2 || fail "still running 0.2 s after SIG$signal"
  [ "$status" = 0 ] || fail "SIG$signal: status $status: $(cat "$work/stderr")"
done

# The overlay, ended by a key, a pointer move and a click; taking no input, it stays.
overlay() {  # NAME COMMAND...: the command is run in the background until the overlay ends
  local name=$1 input
  shift
  "$saver" --layer overlay </dev/null >/dev/null 2>"$work/stderr" &
  pid=$!
  started_pids+=("$pid")
  poll 10 shown HEADLESS-1 1280x960+320+60 || fail "$name: no overlay within 10 s"
  running "$pid" || fail "$name: the overlay ended before any input: $(cat "$work/stderr")"
  "$@" &
  input=$!
  status=
  ended_within "$pid" 10 || fail "$name: the overlay did not end"
  kill "$input" "$pid" 2>/dev/null
  wait "$input" 2>/dev/null
  [ -z "$status" ] || [ "$status" = 0 ] || fail "$name: status $status: $(cat "$work/stderr")"
}
# The keyboard wtype makes must exist for a moment before its key counts.
overlay "a key" wtype -s 1200 a -s 300
overlay "a pointer move" "$pointer" move
overlay "a click" "$pointer" click

# Started by the idle daemon after a second without input, and ended by a key. The daemon lets go
# of what it starts, so the saver says its pid through a file.
swayidle timeout 1 "echo \$\$ >$work/idle.pid; exec $saver --layer overlay 2>$work/idle.err" \
  >/dev/null 2>&1 &
idle=$!
started_pids+=("$idle")
idle_saver() { pid=$(cat "$work/idle.pid" 2>/dev/null); [ -n "$pid" ]; }
if poll 10 idle_saver && poll 10 shown HEADLESS-1 1280x960+320+60; then
  started_pids+=("$pid")
  kill -STOP "$idle"  # no second saver once this one ends
  wtype -s 1200 a -s 300
  poll 10 ended "$pid" || { fail "the idle daemon's saver did not end on a key"; kill "$pid"; }
  [ ! -s "$work/idle.err" ] || fail "the idle daemon's saver said: $(cat "$work/idle.err")"
else
  fail "the idle daemon started no saver within 10 s: $(cat "$work/idle.err" 2>/dev/null)"
fi
kill -CONT "$idle"
kill "$idle"
wait "$idle" 2>/dev/null

# Faults: one line and status 1.
fault() {  # NAME EXPECTED-LINE-PART, once the saver has ended with $status
  local lines
  lines=$(wc -l <"$work/stderr")
  [ "$status" = 1 ] && [ "$lines" = 1 ] && grep -q "$2" "$work/stderr" ||
    fail "$1: status $status, stderr: $(cat "$work/stderr")"
}
gone() {  # NAME: the saver $pid ends within 10 s
  status=
  ended_within "$pid" 10 || { fail "$1: still running"; kill "$pid"; }
}
WAYLAND_DISPLAY=no-such-display "$saver" --layer background 2>"$work/stderr" &
pid=$!
gone "no compositor"
fault "no compositor" 'cannot connect to the Wayland display "no-such-display"'
# A socket that takes the connection and closes it; one that answers as a compositor would, with
# wl_compositor and wl_shm but no layer shell.
"$python" - "$XDG_RUNTIME_DIR" >"$work/fake.out" <<'PYTHON' &
import os, socket, struct, sys

def listening(name):
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(sys.argv[1], name))
    s.listen(1)
    return s

def message(sender, opcode, body):
    return struct.pack("<II", sender, (8 + len(body)) << 16 | opcode) + body

def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

closing, answering = listening("not-a-compositor"), listening("no-layer-shell")
print("ready", flush=True)
closing.accept()[0].close()
client = answering.accept()[0]
# wl_display.get_registry(new id), then wl_display.sync(new id): the ids are read from them.
requests = b""
while len(requests) < 24:
    requests += client.recv(24 - len(requests))
registry, callback = struct.unpack_from("<I", requests, 8)[0], struct.unpack_from("<I", requests, 20)[0]
globals_ = [(1, "wl_compositor", 4), (2, "wl_shm", 1)]
reply = b"".join(message(registry, 0, struct.pack("<I", n) + string(i) + struct.pack("<I", v))
                 for n, i, v in globals_)
client.sendall(reply + message(callback, 0, struct.pack("<I", 1)) + message(1, 1, struct.pack("<I", callback)))
client.recv(4096)
PYTHON
started_pids+=("$!")
poll 10 grep -q ready "$work/fake.out"
WAYLAND_DISPLAY=not-a-compositor "$saver" --layer background 2>"$work/stderr" &
pid=$!
gone "not a compositor"
fault "not a compositor" 'no Wayland compositor answers on "not-a-compositor"'
WAYLAND_DISPLAY=no-layer-shell "$saver" --layer overlay 2>"$work/stderr" &
pid=$!
gone "no layer shell"
fault "no layer shell" 'the compositor does not offer the layer shell (zwlr_layer_shell_v1)'
# The compositor going away under a running saver.
"$saver" --layer background </dev/null >/dev/null 2>"$work/stderr" &
pid=$!
started_pids+=("$pid")
poll 10 shown HEADLESS-1 1280x960+320+60 || fail "before the compositor's end: no picture"
kill "$sway_pid"
status=
ended_within "$pid" 0.2 || fail "still running 0.2 s after the compositor went away"
fault "the compositor gone" 'the connection to the compositor was lost'

finish "saver on Wayland"
