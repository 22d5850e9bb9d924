#!/usr/bin/env bash
# The show under wine after changes of the display's resolution: in a wine desktop of its own on
# the test run's virtual screen, whose mode Windows' own call changes (the X server's one mode
# cannot), the show's window takes each new size and the picture fills it by the fit rule: lit
# pixels only in the fit's box, the pattern's centre at the box's centre, the show still running.
# Usage: display_test.sh ROOT octascope.exe test_helper.exe
set -uo pipefail
root=$1 show=$2 helper=$3
here=$(dirname "$0")
DISPLAY=:$(cat "$root/display")
export DISPLAY
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

desktop=octascope-display,1024x768
run() { bash "$here/wine_run.sh" "$root" "$@"; }
in_desktop() { run explorer "/desktop=$desktop" "$@"; }
shot() { import -window root "$work/shot.png" 2>/dev/null; }
# Lit pixels, in a crop or all; the number of colours; the lit pixels' bounding box (WxH+X+Y).
lit() { convert "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace gray -threshold 0 \
          -format '%[fx:round(mean*w*h)]' info:; }
colours() { convert "$work/shot.png" ${1:+-crop "$1" +repage} -format '%k' info:; }
lit_box() { convert "$work/shot.png" -colorspace gray -threshold 0 -format '%@' info:; }
poll() {
  local deadline=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do shot; "$@" && return 0; sleep 0.3; done
  return 1
}
fit_of() { run "$helper" fit "$1" "$2" | tr -d '\r' | head -1; }

in_desktop "$show" </dev/null >"$work/stdout" 2>&1 &
pid=$!
{ read -r picture; read -r banner_text; } < <(run "$helper" fit 1024 768 | tr -d '\r')
banner_shown() { [ "$(lit "$banner_text")" -gt 1000 ]; }
poll 20 banner_shown || fail "no banner within 20 seconds"
xdotool key space
animated() { [ "$(colours "$picture")" -ge 64 ]; }
poll 10 animated || fail "no show within 10 seconds of a key"

# The window's place and the picture in it after a change to each mode: W H.
fills() {
  local w=$1 h=$2 box bx by bw bh
  box=$(fit_of "$w" "$h")
  IFS='x+' read -r bw bh bx by <<<"$box"
  [ "$(in_desktop "$helper" window | tr -d '\r')" = "${w}x${h}+0+0" ] || return 1
  [ "$(colours "$box")" -ge 64 ] || return 1
  [ "$(lit)" -eq "$(lit "$box")" ] || return 1
  local lw lh lx ly
  IFS='x+' read -r lw lh lx ly <<<"$(lit_box)"
  # The pattern is mirrored about the picture's centre, so its lit extent is centred there.
  local dx=$(((2 * lx + lw) - (2 * bx + bw))) dy=$(((2 * ly + lh) - (2 * by + bh)))
  [ "${dx#-}" -le 4 ] && [ "${dy#-}" -le 4 ]
}
for mode in "640 400" "768 576" "1024 768"; do
  set -- $mode
  answer=$(in_desktop "$helper" display "$1" "$2" | tr -d '\r' | cut -d, -f1-2)
  [ "$answer" = "change 0, screen ${1}x$2" ] || { fail "${1}x$2: the change: $answer"; continue; }
  if ! poll 10 fills "$1" "$2"; then
    fail "${1}x$2: the window is $(in_desktop "$helper" window | tr -d '\r'), the lit box $(lit_box), not in $(fit_of "$1" "$2") and centred"
  else
    echo "${1}x$2: the picture in $(fit_of "$1" "$2"), lit $(lit_box)"
  fi
done

xdotool key a
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "the show did not end within 5 seconds of a key (its window: $(in_desktop "$helper" window | tr -d '\r'))"
fi
wait "$pid" 2>/dev/null
pid=

[ "$failures" -eq 0 ] || exit 1
echo "windows display change: all checks passed"
