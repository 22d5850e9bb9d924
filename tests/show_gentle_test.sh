#!/usr/bin/env bash
# The show's gentle presentation as its screen confirms it, under a virtual X server: the caption
# beside the banner (in the border at the picture's right on a 1366x768 screen, over the picture's
# corner on a 4:3 one) and the window's title, for each way of asking: OCTASCOPE_GENTLE's words,
# the settings file, the variable over the file, and the values neither understands, which turn it
# on with one line on stderr. Usage: show_gentle_test.sh path/to/octascope
set -uo pipefail
show=$1
source "$(dirname "$0")/show_common.sh"
source "$(dirname "$0")/show_x_common.sh"
require_tools Xvfb xdotool import convert
# SDL unloads the GL stack at exit.
sanitizer_preload "$show" libGL.so.1 libGLX_mesa.so.0 '/usr/lib/*/dri/swrast_dri.so'

work=$(mktemp -d)
xvfb_pid= show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

shot() { import -window root "$work/shot.png" 2>/dev/null; }
# Lit pixels in a region of the last screenshot, and the brightest grey there.
lit() { convert "$work/shot.png" -crop "$1" +repage -colorspace gray -threshold 0 \
          -format '%[fx:round(mean*w*h)]' info:; }
brightest() { convert "$work/shot.png" -crop "$1" +repage -format '%[fx:round(maxima*255)]' info:; }
poll() {
  local deadline=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do shot; "$@" && return 0; sleep 0.2; done
  return 1
}
banner=
banner_lit() { [ "$(lit "$banner")" -gt 1000 ]; }
mkdir -p "$work/empty" "$work/on/octascope" "$work/bad/octascope"
echo 'gentle = on' >"$work/on/octascope/octascope.conf"
printf '# mine\ngentle = sometimes\n' >"$work/bad/octascope/octascope.conf"

# shows NAME WANT VAR_OR_- CONFIG: the show at its banner, with OCTASCOPE_GENTLE set to VAR (unset
# for -) and XDG_CONFIG_HOME=$work/CONFIG; WANT is gentle or plain. The caption is in $caption.
shows() {
  local name=$1 want=$2 value=$3 config=$4
  local variable=(-u OCTASCOPE_GENTLE)
  [ "$value" = - ] || variable=(OCTASCOPE_GENTLE="$value")
  env "${variable[@]}" XDG_CONFIG_HOME="$work/$config" ${preload:+LD_PRELOAD=$preload} "$show" \
    </dev/null >/dev/null 2>"$work/stderr" &
  show_pid=$!
  if poll 10 banner_lit; then
    local n
    n=$(lit "$caption")
    if [ "$want" = gentle ]; then
      [ "$n" -gt 100 ] || fail "$name: no caption beside the banner ($n pixels lit)"
      [ "$(brightest "$caption")" = 170 ] || fail "$name: the caption is not the banner's grey"
      xdotool search --name '^Octascope \(gentle\)$' >/dev/null ||
        fail "$name: the window's title does not say gentle"
    else
      [ "$n" = 0 ] || fail "$name: $n pixels lit where a gentle show's caption goes"
    fi
  else
    fail "$name: no banner within 10 seconds"
  fi
  xdotool key a b
  ended_within 3 || { fail "$name: two keys did not end the show"; kill "$show_pid"; }
}

# 1366x768: the picture 1024x768 at (171, 0); the caption in the border at its right, at the bottom.
start_x 1366x768
banner=692x154+171+0
caption=171x768+1195+0
shows "unset" plain - empty
shows "yes" gentle yes empty
shows "' On\\n'" gentle $' On\n' empty
shows "' off '" plain ' off ' empty
shows "the settings file" gentle - on
shows "0 over the file" plain 0 on
shows "TRUE over no file" gentle TRUE empty
shows "an unknown word" gentle maybe empty
grep -qx "octascope: OCTASCOPE_GENTLE takes .*'maybe' is none of them, so it is taken as on" \
  "$work/stderr" || fail "an unknown word: said $(head -c 300 "$work/stderr")"
shows "a bad settings file" gentle - bad
grep -qxF "octascope: $work/bad/octascope/octascope.conf:2: gentle takes 1, yes, true, on or 0, no, false, off, not 'sometimes'; the file is read as gentle = on alone" \
  "$work/stderr" || fail "a bad settings file: said $(head -c 300 "$work/stderr")"

# 1280x960: the picture at twice its size fills the screen; the caption lies over its bottom-right
# corner, where the banner leaves the picture black.
start_x 1280x960
banner=864x192+0+0
caption=320x48+960+912
shows "4:3, plain" plain - empty
shows "4:3, gentle" gentle 1 empty

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "show gentle: all checks passed"
