#!/usr/bin/env bash
# The gentle setting end to end: the saver holding a still of a seed rich in saturated red shows
# none of it when OCTASCOPE_GENTLE or the settings file asks for the gentle presentation, as
# -gentle does, and its options win over both; a word it does not know turns it on with one line.
# The show reads the same setting before it looks for a display, and says so of a word it does
# not know and of a settings file it may not read.
# Usage: saver_settings_test.sh path/to/octascope-saver path/to/octascope
set -uo pipefail
saver=$1
show=$2
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib
start_xvfb 640x480
start_helper

# Seed 4242 after 20000 frames lights 75075 pixels, 2793 of them saturated red; the saver's picture fills
# the 640x480 screen at its own size.
mkdir -p "$work/config/octascope" "$work/empty"
run() {  # name, then the saver's environment and options (env's form: NAME=VALUE ... -- OPTIONS)
  local name=$1; shift
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  env -u OCTASCOPE_GENTLE XDG_CONFIG_HOME="$work/empty" "${environment[@]}" \
    OCTASCOPE_SAVER_STILL=20000 "$saver" --root --seed 4242 "$@" </dev/null \
    >/dev/null 2>"$work/$name.err" &
  pid=$!
  started_pids+=("$pid")
}
# Ends the saver, and blanks the screen for the next, so that its picture is seen only once drawn.
stop() {
  kill -TERM "$pid"
  ended_within "$pid" 5 || { fail "$1: still running after SIGTERM"; kill -KILL "$pid"; }
  x clear root >/dev/null
  [ "$(x lit root 0 0 640 480)" = 0 ] || fail "$1: the screen did not clear"
}
lit() { [ "$(x lit root 0 0 640 480)" -gt 50000 ]; }
reds() { x reds root 0 0 640 480; }
# The saver's still shown with saturated red ($2 = red) or without ($2 = none).
expect() {
  local name=$1 want=$2; shift 2
  run "$name" "$@"
  # The gentle presentation's first picture is the still already, in its safe colours.
  poll 10 lit || fail "$name: no picture within 10 s"
  local n
  n=$(reds)
  case $want in
    red) [ "$n" -gt 1000 ] || fail "$name: $n saturated red pixels, the show's own still has more" ;;
    none) [ "$n" = 0 ] || fail "$name: $n saturated red pixels in the gentle presentation" ;;
  esac
  stop "$name"
}

expect plain red --
expect option none -- -gentle
for word in yes ' On ' $'1\n'; do
  expect "variable '$word'" none OCTASCOPE_GENTLE="$word" --
done
expect "variable no" red OCTASCOPE_GENTLE=no --
expect "-no-gentle over the variable" red OCTASCOPE_GENTLE=yes -- -no-gentle

printf '# mine\ngentle = on\n' >"$work/config/octascope/octascope.conf"
expect "settings file" none XDG_CONFIG_HOME="$work/config" --
expect "variable over the file" red XDG_CONFIG_HOME="$work/config" OCTASCOPE_GENTLE=0 --

expect "unknown word" none OCTASCOPE_GENTLE=maybe --
[ "$(cat "$work/unknown word.err")" = "octascope-saver: OCTASCOPE_GENTLE takes 1, yes, true, on or \
0, no, false, off; 'maybe' is none of them, so it is taken as on" ] ||
  fail "unknown word: said $(head -c 300 "$work/unknown word.err")"
# An option chooses over the word, so nothing is said of it.
expect "unknown word under -no-gentle" red OCTASCOPE_GENTLE=maybe -- -no-gentle
[ ! -s "$work/unknown word under -no-gentle.err" ] ||
  fail "unknown word under -no-gentle: said $(head -c 300 "$work/unknown word under -no-gentle.err")"

# The show says the same of a word it does not know, even with no display to show on.
env -u DISPLAY -u WAYLAND_DISPLAY OCTASCOPE_GENTLE=maybe XDG_CONFIG_HOME="$work/empty" "$show" \
  </dev/null >/dev/null 2>"$work/show.err"
head -1 "$work/show.err" | grep -qx "octascope: OCTASCOPE_GENTLE takes .*'maybe' is none of them, so it is taken as on" ||
  fail "the show: said $(head -c 300 "$work/show.err")"

# A settings file its reader may not read: one line, and gentle on. Read by an unprivileged user,
# as root reads any file.
if command -v setpriv >/dev/null; then
  chmod 755 "$work"
  mkdir -p "$work/locked/octascope"
  echo 'gentle = off' >"$work/locked/octascope/octascope.conf"
  chmod 000 "$work/locked/octascope/octascope.conf"
  setpriv --reuid=65534 --regid=65534 --clear-groups env -u DISPLAY -u WAYLAND_DISPLAY \
    -u OCTASCOPE_GENTLE XDG_CONFIG_HOME="$work/locked" "$show" </dev/null >/dev/null 2>"$work/locked.err"
  head -1 "$work/locked.err" | grep -qxF "octascope: $work/locked/octascope/octascope.conf: cannot be read: Permission denied; the file is read as gentle = on alone" ||
    fail "an unreadable settings file: said $(head -c 300 "$work/locked.err")"
fi

finish "saver settings"
