#!/usr/bin/env bash
# The Windows programs end to end under wine, on the test run's 1024x768 virtual screen: the
# show's banner, key, frames and ending key with status 0; the screensaver at once on the screen
# and ended by a key, a mouse move and a click but not by a jiggle; its preview in a window of
# another program until that window goes; its settings dialog, the values it saves, the show
# gentle by the saved Gentle unless OCTASCOPE_GENTLE says otherwise (its title says which), and
# the saver at the saved speed.
# Usage: programs_test.sh ROOT octascope.exe octascope.scr test_helper.exe
set -uo pipefail
root=$1 show=$2 saver=$3 helper=$4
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
source "$here/screen_common.sh"
# Where the fit rule puts the picture and the banner's text on the 1024x768 screen.
{ read -r picture; read -r banner_text; } < <(run "$helper" fit 1024 768 | tr -d '\r')
banner_shown() { [ "$(lit "$banner_text")" -gt 1000 ]; }
animated() { [ "$(colours)" -ge 64 ]; }
screen_clear() { [ "$(lit)" -eq 0 ]; }
start() { run "$@" </dev/null >"$work/stdout" 2>"$work/stderr" & pid=$!; }
# Waits up to $1 seconds for the program to end; its status is in $status.
ended_within() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  wait "$pid"; status=$?; pid=
  return 0
}
stop() { [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; }; }
# Whether a window's title matches the pattern: the show's says when it is gentle.
titled() { xdotool search --name "$1" >/dev/null 2>&1; }
plain_title='^Octascope$' gentle_title='^Octascope \(gentle\)$'

# No saved settings: the show is plain.
run reg delete 'HKCU\Software\Octascope' /f >/dev/null 2>&1

# --- octascope.exe: the banner, a lone Shift, the show, the ending key. Arguments change nothing.
start "$show" --seed 1
if poll 15 banner_shown; then
  grey=$(convert "$work/shot.png" -crop "$banner_text" -format '%[fx:round(maxima*255)]' info:)
  [ "$grey" -eq 170 ] || fail "the banner's text is $grey, not light grey 170"
  [ "$(lit)" -eq "$(lit "$banner_text")" ] || fail "pixels outside the banner are lit"
  titled "$plain_title" || fail "octascope.exe with no settings is not titled plain Octascope"
else
  fail "octascope.exe: no banner within 15 seconds"
fi
xdotool key shift
sleep 0.5
shot
banner_shown || fail "a lone Shift left the banner"
xdotool key space
poll 10 animated || fail "octascope.exe: no show within 10 seconds of a key"
# Nothing outside the picture's place.
[ "$(lit)" -eq "$(lit "$picture")" ] || fail "octascope.exe draws outside $picture"
xdotool key a
if ended_within 3; then
  [ "$status" -eq 0 ] || fail "octascope.exe ended with status $status"
else
  fail "octascope.exe did not end within 3 seconds of a key"
fi
poll 5 screen_clear || fail "octascope.exe left its window on the screen"
stop

# --- octascope.scr /s: the show at once, full screen; ended by a key, a move, a click.
for ending in key move click; do
  start "$saver" /s
  if poll 10 animated; then
    [ "$(lit)" -eq "$(lit "$picture")" ] || fail "/s draws outside $picture"
  else
    fail "/s ($ending): no show within 10 seconds"
  fi
  case $ending in
    key) xdotool key b ;;
    move)
      xdotool mousemove_relative 2 2
      sleep 1
      kill -0 "$pid" 2>/dev/null || fail "/s ended on a move of 2 pixels"
      xdotool mousemove_relative 30 30
      ;;
    click) xdotool click 1 ;;
  esac
  if ended_within 3; then
    [ "$status" -eq 0 ] || fail "/s ended by a $ending with status $status"
  else
    fail "/s did not end within 3 seconds of a $ending"
  fi
  poll 5 screen_clear || fail "/s left its window on the screen ($ending)"
  stop
done

# --- octascope.scr /p: into a 152x112 window of another program, until it goes.
saver_win=$(windows_path "$saver")
flag=$work/close-preview
coproc PREVIEW { run "$helper" preview "$saver_win" "$(windows_path "$flag")" 2>&1; }
preview_pid=$PREVIEW_PID
# Its output on a descriptor of the script's own: bash closes the coprocess's when it ends.
exec {preview_out}<&"${PREVIEW[0]}"
read -r -t 20 line <&"$preview_out"
# Wine draws no window into another program's window, so the preview's picture is not seen here:
# its window, its place and its end are.
if [ "${line%$'\r'}" = "ready, child shown 152x112" ]; then
  sleep 1
  touch "$flag"
  read -r -t 15 line <&"$preview_out"
  [ "${line%$'\r'}" = "ran until told, exit 0" ] || fail "/p: the preview's end: '$line'"
else
  fail "/p: the helper said '$line'"
  touch "$flag"
fi
# The helper ends the saver if it has not ended by itself.
for _ in $(seq 100); do kill -0 "$preview_pid" 2>/dev/null || break; sleep 0.1; done
kill "$preview_pid" 2>/dev/null
wait "$preview_pid" 2>/dev/null

# --- The settings: /c, with an owner and with no argument; a bad speed refused, values saved.
run reg delete 'HKCU\Software\Octascope' /f >/dev/null 2>&1
run "$helper" settings "$saver_win" /c >"$work/settings" 2>&1
tr -d '\r' <"$work/settings" >"$work/settings.txt"
printf '%s\n' "dialog speed=20000 seed=1 clock=1 gentle=0" "speed 0: refused" "saved, exit 0" \
  >"$work/expected"
cmp -s "$work/settings.txt" "$work/expected" || fail "/c: $(cat "$work/settings.txt")"
registry=$(run "$helper" registry | tr -d '\r')
[ "$registry" = "Speed=12345 SeedFromClock=0 Seed=4321 Gentle=1 " ] || fail "/c saved: $registry"
run reg query 'HKCU\Software\Octascope' >"$work/reg" 2>&1
grep -Eq 'Speed[[:space:]]+REG_DWORD[[:space:]]+0x3039' "$work/reg" ||
  fail "the registry holds: $(cat "$work/reg")"
# With no argument the same dialog, showing what was saved; a cancel changes nothing.
run "$helper" settings "$saver_win" - | tr -d '\r' | head -1 >"$work/again"
[ "$(cat "$work/again")" = "dialog speed=12345 seed=4321 clock=0 gentle=1" ] ||
  fail "no argument: $(cat "$work/again")"
run "$helper" settings "$saver_win" /C:65538 | tr -d '\r' | head -1 >"$work/owner"
[ "$(cat "$work/owner")" = "dialog speed=12345 seed=4321 clock=0 gentle=1" ] ||
  fail "/C:65538: $(cat "$work/owner")"
answer=$(run "$helper" cancel "$saver_win" | tr -d '\r')
[ "$answer" = "cancelled, exit 0" ] || fail "a cancel: $answer"
registry=$(run "$helper" registry | tr -d '\r')
[ "$registry" = "Speed=12345 SeedFromClock=0 Seed=4321 Gentle=1 " ] || fail "after a cancel: $registry"

# --- octascope.exe takes the Gentle that the dialog saved, and OCTASCOPE_GENTLE's word over it.
for case in "unset $gentle_title" "off $plain_title"; do
  value=${case%% *} title=${case#* }
  if [ "$value" = unset ]; then start "$show"; else OCTASCOPE_GENTLE=$value start "$show"; fi
  if poll 15 banner_shown; then
    titled "$title" || fail "octascope.exe, Gentle saved and OCTASCOPE_GENTLE $value: not $title"
  else
    fail "octascope.exe, Gentle saved and OCTASCOPE_GENTLE $value: no banner within 15 seconds"
  fi
  xdotool key space
  sleep 0.5
  xdotool key a
  ended_within 5 || fail "octascope.exe, Gentle saved and OCTASCOPE_GENTLE $value: no end on keys"
  stop
done

# The saver runs at the saved speed and seed: at 100 frames a second a few seconds light some
# thousands of pixels, where the show's own speed fills the screen.
for value in "Speed 100" "SeedFromClock 0" "Seed 1" "Gentle 0"; do
  set -- $value
  run reg add 'HKCU\Software\Octascope' /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
done
start "$saver" /s
sleep 3
shot
slow=$(lit)
xdotool key c
ended_within 3 || fail "/s at 100 frames a second did not end on a key"
stop
[ "$slow" -gt 0 ] && [ "$slow" -lt 40000 ] ||
  fail "/s at 100 frames a second lit $slow pixels in 3 s"
run reg delete 'HKCU\Software\Octascope' /f >/dev/null 2>&1

# --- A bad argument: a message and status 2, no window.
run "$saver" /x >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" -eq 2 ] || fail "/x: status $status, not 2"
[ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q "unknown argument '/x'" "$work/stderr" ||
  fail "/x: stderr is $(cat "$work/stderr")"

if [ "$failures" -gt 0 ]; then
  echo "stderr of the last run:"; cat "$work/stderr"
  exit 1
fi
echo "windows programs: all checks passed"
