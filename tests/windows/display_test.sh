#!/usr/bin/env bash
# The show under wine after changes of the display's resolution. The test run's X server has one
# mode, so the show runs in a wine desktop of its own on it, whose mode Windows' own call changes
# (the helper makes the call, and WM_DISPLAYCHANGE reaches the show as on Windows): after each
# change the show's window has the new size and the picture fills it by the fit rule (lit pixels
# only in the fit's box, the pattern's centre at the box's centre, the show still running), and a
# key still ends it with status 0.
# Usage: display_test.sh ROOT octascope.exe test_helper.exe
set -uo pipefail
root=$1 show=$2 helper=$3
here=$(dirname "$0")
DISPLAY=:$(cat "$root/display")
export DISPLAY
work=$(mktemp -d)
helper_pid=
cleanup() {
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/screen_common.sh"
fit_of() { run "$helper" fit "$1" "$2" | tr -d '\r' | head -1; }
say() { local line; read -r -t "$1" line <&"$helper_out" || return 1; echo "${line%$'\r'}"; }

# The picture fills the box: animated in it, nothing lit outside it, and the pattern, mirrored
# about the picture's centre, centred in it.
fills() {
  local box=$1 bw bh bx by lw lh lx ly
  IFS='x+' read -r bw bh bx by <<<"$box"
  [ "$(colours "$box")" -ge 64 ] && [ "$(lit)" -eq "$(lit "$box")" ] || return 1
  IFS='x+' read -r lw lh lx ly <<<"$(lit_box)"
  local dx=$(((2 * lx + lw) - (2 * bx + bw))) dy=$(((2 * ly + lh) - (2 * by + bh)))
  [ "${dx#-}" -le 4 ] && [ "${dy#-}" -le 4 ]
}

modes=("640 400" "768 576" "1024 768")
flag=$work/flag
coproc HELPER {
  run explorer /desktop=octascope-display,1024x768 "$helper" resolution "$(windows_path "$show")" \
    "$(windows_path "$flag")" ${modes[*]} 2>&1
}
helper_pid=$HELPER_PID
# Its output on a descriptor of the script's own: bash closes the coprocess's when it ends, which
# may be before its last line is read.
exec {helper_out}<&"${HELPER[0]}"
line=$(say 40)
if [ "$line" != "shown 1024x768+0+0" ]; then
  fail "the show in its desktop: '$line'"
else
  { read -r picture; read -r banner_text; } < <(run "$helper" fit 1024 768 | tr -d '\r')
  banner_shown() { [ "$(lit "$banner_text")" -gt 1000 ]; }
  poll 20 banner_shown || fail "no banner within 20 seconds"
  xdotool key space
  poll 10 fills "$picture" || fail "1024x768: no show filling $picture within 10 seconds of a key"
  n=0
  for mode in "${modes[@]}"; do
    set -- $mode
    touch "$flag$((++n))"
    line=$(say 30)
    if [ "$line" != "mode ${1}x$2: change 0, screen ${1}x$2, window ${1}x$2+0+0" ]; then
      fail "${1}x$2: the helper said '$line'"
      continue
    fi
    box=$(fit_of "$1" "$2")
    if poll 10 fills "$box"; then
      echo "${1}x$2: the window ${1}x$2+0+0, the picture in $box, lit $(lit_box)"
    else
      fail "${1}x$2: the lit pixels' box is $(lit_box), not centred in $box alone"
    fi
  done
  xdotool key a
fi
line=$(say 30)
[ "$line" = "exit 0" ] || fail "the show's end: '$line'"
# The helper ends the desktop, and with it the run.
for _ in $(seq 100); do kill -0 "$helper_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$helper_pid" 2>/dev/null && fail "the show's desktop did not end"

[ "$failures" -eq 0 ] || exit 1
echo "windows display change: all checks passed"
