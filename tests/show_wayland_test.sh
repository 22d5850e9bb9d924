#!/usr/bin/env bash
# The show on Wayland: under sway's headless output at 1366x768 (sway as an unprivileged user when
# the test runs as root), the show through SDL's Wayland driver, keys typed by wtype and pictures
# taken by grim: the banner at 1.6 times its size, a key, the show filling the screen's height by
# the fit rule, a key, status 0. Usage: show_wayland_test.sh path/to/octascope
set -uo pipefail
show=$1
source "$(dirname "$0")/show_common.sh"
require_tools sway wtype grim convert setpriv
# SDL unloads its Wayland and EGL libraries at exit.
sanitizer_preload "$show" libwayland-client.so.0 libwayland-cursor.so.0 libwayland-egl.so.1 \
  libxkbcommon.so.0 libEGL.so.1 libEGL_mesa.so.0 libGLESv2.so.2 libgbm.so.1 \
  '/usr/lib/*/dri/swrast_dri.so' '/usr/lib/*/dri/kms_swrast_dri.so'

work=$(mktemp -d)
sway_pid= show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The compositor's runtime folder, its configuration in it, both its user's own.
runtime=$work/runtime
mkdir -m 700 "$runtime"
echo 'output HEADLESS-1 resolution 1366x768' >"$runtime/config"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$work"  # the way through to it, nothing more
  chown -R 65534:65534 "$runtime"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$runtime/config" \
  >"$work/sway.log" 2>&1 &
sway_pid=$!
socket=
for _ in $(seq 100); do
  socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -1)
  [ -n "$socket" ] && break
  sleep 0.05
done
if [ -z "$socket" ]; then
  echo "FAIL: sway did not start: $(tail -c 500 "$work/sway.log")"
  exit 1
fi
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket SDL_VIDEODRIVER=wayland
unset DISPLAY

shot() { grim "$work/shot.png" 2>/dev/null; }
lit() { convert -precision 10 "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace gray -threshold 0 \
          -format '%[fx:round(mean*w*h)]' info:; }
colours() { convert "$work/shot.png" -format '%k' info:; }
poll() {
  local deadline=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do shot; "$@" && return 0; sleep 0.2; done
  return 1
}
# The keyboard wtype makes must exist for a moment before its key counts.
key() { wtype -s 1200 "$1" -s 300; }

# 1.6 times the picture is 1024x768 at (171, 0); the banner's text, 422 pixels wide at 1x, is
# 675 there with its edge pixels blended.
banner=692x154+171+0
# Until the show's window covers the output, the compositor's own grey is all there is.
banner_shown() { [ "$(lit "$banner")" -gt 1000 ] && [ "$(lit)" -eq "$(lit "$banner")" ]; }
animated() { [ "$(colours)" -ge 64 ]; }
tall() { [ "$(lit 1024x100+171+0)" -gt 0 ] && [ "$(lit 1024x100+171+668)" -gt 0 ]; }

run_show </dev/null >"$work/stdout" 2>"$work/stderr" &
show_pid=$!
if poll 10 banner_shown; then
  width=$(convert "$work/shot.png" -crop "$banner" +repage -threshold 0 -trim -format '%w' info:)
  [ "$width" -ge 674 ] && [ "$width" -le 677 ] || fail "the banner's text is $width wide, not 675"
  grey=$(convert "$work/shot.png" -crop "$banner" -format '%[fx:round(maxima*255)]' info:)
  [ "$grey" -eq 170 ] || fail "the banner's text is $grey, not light grey 170"
else
  fail "no banner alone on the screen within 10 seconds"
fi
key a
poll 15 animated || fail "no animation within 15 seconds of a key (colours: $(colours))"
poll 20 tall || fail "the picture does not fill the screen's height"
[ "$(lit 171x768+0+0)" -eq 0 ] && [ "$(lit 171x768+1195+0)" -eq 0 ] ||
  fail "lit outside the picture's box"
key b
status=
for _ in $(seq 50); do kill -0 "$show_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$show_pid" 2>/dev/null; then
  fail "the show did not end within 5 seconds of a key"
else
  wait "$show_pid"; status=$?; show_pid=
  [ "$status" -eq 0 ] || fail "the show ended with status $status"
fi
[ ! -s "$work/stdout" ] || fail "the show wrote to stdout: $(cat "$work/stdout")"

if [ "$failures" -gt 0 ]; then
  echo "stderr of the show:"; cat "$work/stderr"
  exit 1
fi
echo "show on Wayland: all checks passed"
