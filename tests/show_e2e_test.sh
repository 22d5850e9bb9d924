#!/usr/bin/env bash
# The show end to end under a virtual X server: the no-display message, the banner, the animation,
# the keys that do and do not end it, the fit rule on a 1366x768 screen (the picture 1.6 times its
# size, measured by the banner's text against its width at twice the size), and the same run under
# a window manager. Usage: show_e2e_test.sh path/to/octascope
set -uo pipefail
show=$1
source "$(dirname "$0")/show_common.sh"
require_tools Xvfb xdotool import convert openbox xprop python3-xlib
# SDL unloads the GL stack at exit.
sanitizer_preload "$show" libGL.so.1 libGLX_mesa.so.0 '/usr/lib/*/dri/swrast_dri.so'

work=$(mktemp -d)
xvfb_pid= show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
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

# A virtual X server of the given size on a display of its own, as DISPLAY; the last one goes. It
# does not reset when its last client leaves, which would refuse the next one for a moment.
start_x() {
  stop_x
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -br -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  : >"$work/display"
}
stop_x() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  wm_pid=
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}
wm_pid=
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

shot() { import -window root "$work/shot.png" 2>/dev/null; }
# Lit pixels in a region of the last screenshot (all of it when no region is given).
lit() { convert -precision 10 "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace gray -threshold 0 \
          -format '%[fx:round(mean*w*h)]' info:; }
colours() { convert "$work/shot.png" -format '%k' info:; }
# Waits up to $1 seconds for the command after it to succeed, taking a screenshot before each try.
poll() {
  local deadline=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do shot; "$@" && return 0; sleep 0.2; done
  return 1
}
# The banner's area on the screen: its text at 1x is 432x96 at the picture's top left.
banner=
banner_shown() { [ "$(lit "$banner")" -gt 1000 ]; }
animated() { [ "$(colours)" -ge 64 ]; }
# The width of the lit part of the banner's area in the last screenshot.
text_width() { convert "$work/shot.png" -crop "$banner" +repage -threshold 0 -trim -format '%w' info:; }
# Whether another client can grab the keyboard: the show lets it go at every ending.
keyboard_free() {
  "$python" -c 'from Xlib import X, display
d = display.Display(); r = d.screen().root
ok = r.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess
d.ungrab_keyboard(X.CurrentTime); d.sync(); exit(0 if ok else 1)'
}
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

# --- Twice the picture's size on a 1280x960 screen: the banner's text width there, then two keys
# at the banner end the show without animating.
start_x 1280x960
banner=864x192+0+0
start_show
if poll 10 banner_shown; then
  width_at_2=$(text_width)
else
  fail "no banner within 10 seconds at 1280x960"
  width_at_2=0
fi
xdotool key a b
if ended_within 2; then
  [ "$status" -eq 0 ] || fail "two keys at the banner: status $status"
else
  fail "two keys at the banner did not end the show"
fi

# --- A 1366x768 screen: 1.6 times fills the height, where 1 would fill only 62 %: the picture is
# 1024x768 at (171, 0), scaled by area.
start_x 1366x768
banner=692x154+171+0
# The banner, the animation, a lone Shift, the ending key. The arguments change nothing.
# $1 names the run; the banner is there within $2 seconds.
banner_to_end() {
  start_show --seed 1 --frames 10
  if poll "$2" banner_shown; then
    # Light grey text in the top left, nothing lit anywhere else.
    grey=$(convert "$work/shot.png" -crop "$banner" -format '%[fx:round(maxima*255)]' info:)
    [ "$grey" -eq 170 ] || fail "$1: the banner's text is $grey, not light grey 170"
    [ "$(lit)" -eq "$(lit "$banner")" ] || fail "$1: pixels outside the banner are lit"
    # 1.6 times the text's width at 1x, which is half that at 2x; the edge pixels are blends.
    width=$(text_width)
    want=$((width_at_2 * 8 / 10))
    [ "$width" -ge $((want - 1)) ] && [ "$width" -le $((want + 2)) ] ||
      fail "$1: the banner's text is $width wide, not 1.6 / 2 of $width_at_2 ($want)"
  else
    fail "$1: no banner within $2 seconds"
  fi
  xdotool key space
  poll 15 animated || fail "$1: no animation within 15 seconds of a key (colours: $(colours))"
  # In time the show lights the rows above and below where a picture at 1x would end, and never
  # anything left or right of its box.
  tall() { [ "$(lit 1024x100+171+0)" -gt 0 ] && [ "$(lit 1024x100+171+668)" -gt 0 ]; }
  poll 20 tall || fail "$1: the picture does not fill the screen's height"
  [ "$(lit 171x768+0+0)" -eq 0 ] && [ "$(lit 171x768+1195+0)" -eq 0 ] ||
    fail "$1: lit outside the picture's box"
  xdotool key shift
  sleep 1
  kill -0 "$show_pid" 2>/dev/null || fail "$1: a lone Shift ended the show"
  xdotool key a
  # Within a second; a sanitizer build also runs its leak check on the way out.
  if ended_within $([ -n "$preload" ] && echo 2 || echo 1); then
    [ "$status" -eq 0 ] || fail "$1: the show ended with status $status"
  else
    fail "$1: the show did not end within a second of a key"
  fi
  [ ! -s "$work/stdout" ] || fail "$1: the show wrote to stdout: $(cat "$work/stdout")"
}
banner_to_end "alone" 10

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
  keyboard_free || fail "SIG$sig: the keyboard is still held"
done

# --- A window destroyed by another client: status 1 and one line on stderr.
start_show
poll 10 banner_shown || fail "no banner (window destroyed)"
xdotool key space
poll 15 animated || fail "no animation (window destroyed)"
for id in $(xdotool search --name '^Octascope$'); do
  "$python" -c 'import sys; from Xlib import display
d = display.Display(); d.create_resource_object("window", int(sys.argv[1])).destroy(); d.sync()' "$id"
done
if ended_within 3; then
  [ "$status" -eq 1 ] || fail "a destroyed window: status $status, not 1"
  [ "$(grep -cv '^$' "$work/stderr")" -le 1 ] || fail "a destroyed window: $(cat "$work/stderr")"
  keyboard_free || fail "a destroyed window: the keyboard is still held"
else
  fail "a destroyed window did not end the show"
fi

# --- Under a window manager on the same screen: the window made full-screen, the first picture at
# once, the keys as before. Here the show starts once the manager has set up its screen; a show
# and a manager started together are show_wm_test.sh's.
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q =; }
for _ in $(seq 100); do wm_ready && break; sleep 0.05; done
if wm_ready; then
  banner_to_end "under openbox" 3
else
  fail "openbox did not start: $(head -c 300 "$work/openbox.log")"
fi
stop_x

if [ "$failures" -gt 0 ]; then
  echo "stderr of the last run:"; cat "$work/stderr"
  exit 1
fi
echo "show end to end: all checks passed (the banner's text $width px wide at 1.6x, $width_at_2 at 2x)"
