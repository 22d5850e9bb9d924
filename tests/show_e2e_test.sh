#!/usr/bin/env bash
# The show end to end under a virtual X server: the no-display message, the banner, the animation,
# the keys that do and do not end it. Usage: show_e2e_test.sh path/to/octascope
set -uo pipefail
show=$1
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    [ -n "${CI:-}" ] && exit 1  # under CI a missing tool is a failure
    exit 77
  fi
done

# A sanitizer build's leak report names each library a leak comes from, so that those of the system
# libraries can be suppressed by name; SDL unloads the GL stack at exit, which would leave its
# frames nameless, so the GL libraries are loaded from the start and stay.
preload=
asan=$(ldd "$show" | awk '/libasan/ {print $3}')
if [ -n "$asan" ]; then
  preload=$asan:libGL.so.1:libGLX_mesa.so.0
  for dri in /usr/lib/*/dri/swrast_dri.so; do [ -e "$dri" ] && preload=$preload:$dri; done
fi
# exec, so that the pid of a run in the background is the show's own.
run_show() {
  if [ -n "$preload" ]; then LD_PRELOAD=$preload exec "$show" "$@"; else exec "$show" "$@"; fi
}

work=$(mktemp -d)
xvfb_pid= show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- No display: the message, byte for byte, status 3, and no key awaited.
timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${preload:+LD_PRELOAD=$preload} \
  "$show" --help </dev/null >"$work/out" 2>"$work/err"
status=$?
printf 'Sorry but this program requires a known SVGA card\n\a' >"$work/expected"
[ "$status" -eq 3 ] || fail "without a display the status is $status, not 3"
cmp -s "$work/out" "$work/expected" || fail "without a display stdout is: $(od -c "$work/out")"

# --- A 1024x768 screen: the picture is shown at its own size, centred at (192, 144).
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

shot() { import -window root "$work/shot.png" 2>/dev/null; }
# Lit pixels in a region of the last screenshot (all of it when no region is given).
lit() { convert "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace gray -threshold 0 \
          -format '%[fx:round(mean*w*h)]' info:; }
colours() { convert "$work/shot.png" -format '%k' info:; }
# Waits up to $1 seconds for the command after it to succeed, taking a screenshot before each try.
poll() {
  local deadline=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do shot; "$@" && return 0; sleep 0.2; done
  return 1
}
banner_shown() { [ "$(lit 432x96+192+144)" -gt 1000 ]; }
animated() { [ "$(colours)" -ge 64 ]; }
# Waits up to $1 seconds for the show to end; its status is in $status.
ended_within() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  while kill -0 "$show_pid" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  wait "$show_pid"; status=$?; show_pid=
  return 0
}
start_show() { run_show "$@" </dev/null >"$work/stdout" 2>"$work/stderr" & show_pid=$!; }

# --- The banner, the animation, a lone Shift, the ending key. The arguments change nothing.
start_show --seed 1 --frames 10
if poll 10 banner_shown; then
  # Light grey text in the top left, nothing lit anywhere else.
  grey=$(convert "$work/shot.png" -crop 432x96+192+144 -format '%[fx:round(maxima*255)]' info:)
  [ "$grey" -eq 170 ] || fail "the banner's text is $grey, not light grey 170"
  [ "$(lit)" -eq "$(lit 432x96+192+144)" ] || fail "pixels outside the banner are lit"
else
  fail "no banner within 10 seconds"
fi
xdotool key space
poll 15 animated || fail "no animation within 15 seconds of a key (colours: $(colours))"
xdotool key shift
sleep 1
kill -0 "$show_pid" 2>/dev/null || fail "a lone Shift ended the show"
xdotool key a
# Within a second; a sanitizer build also runs its leak check on the way out.
if ended_within $([ -n "$preload" ] && echo 2 || echo 1); then
  [ "$status" -eq 0 ] || fail "the show ended with status $status"
else
  fail "the show did not end within a second of a key"
fi
[ ! -s "$work/stdout" ] || fail "the show wrote to stdout: $(cat "$work/stdout")"

# --- Two keys at the banner: the show ends without animating.
start_show
poll 10 banner_shown || fail "no banner within 10 seconds (second run)"
xdotool key a b
if ended_within 2; then
  [ "$status" -eq 0 ] || fail "two keys at the banner: status $status"
else
  fail "two keys at the banner did not end the show"
fi

# --- Ending signals close the window and end the show by the signal, at the banner or in the show.
for case in "TERM 143 banner" "INT 130 show" "HUP 129 show"; do
  read -r sig want when <<<"$case"
  start_show
  poll 10 banner_shown || fail "SIG$sig: no banner"
  if [ "$when" = show ]; then xdotool key space; poll 15 animated || fail "SIG$sig: no animation"; fi
  kill -s "$sig" "$show_pid"
  if ended_within 3; then
    [ "$status" -eq "$want" ] || fail "SIG$sig in the $when: status $status, not $want"
  else
    fail "SIG$sig in the $when did not end the show"
  fi
  shot
  [ "$(lit)" -eq 0 ] || fail "SIG$sig: the window is still on the screen"
done

# --- A window destroyed by another client: status 1 and one line on stderr.
start_show
poll 10 banner_shown || fail "no banner (window destroyed)"
xdotool key space
poll 15 animated || fail "no animation (window destroyed)"
for id in $(xdotool search --name '^Octascope$'); do
  /usr/bin/python3 -c 'import sys; from Xlib import display
d = display.Display(); d.create_resource_object("window", int(sys.argv[1])).destroy(); d.sync()' "$id"
done
if ended_within 3; then
  [ "$status" -eq 1 ] || fail "a destroyed window: status $status, not 1"
  [ "$(grep -cv '^$' "$work/stderr")" -le 1 ] || fail "a destroyed window: $(cat "$work/stderr")"
else
  fail "a destroyed window did not end the show"
fi

if [ "$failures" -gt 0 ]; then
  echo "stderr of the last run:"; cat "$work/stderr"
  exit 1
fi
echo "show end to end: all checks passed"
