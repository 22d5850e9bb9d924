#!/usr/bin/env bash
# The saver by the fit rule every host shares, under a virtual X server: in a 1366x768 window the
# picture is 1.6 times its size, 1024x768 centred, scaled by area; in a 200x150 preview it is
# shrunk by area, its one-pixel lines averaged rather than dropped. Each is compared with the
# renderer's picture scaled by ImageMagick's area average in linear light, and a picture scaled in
# sRGB instead, or by nearest neighbour, is told apart from it.
# Usage: saver_fit_test.sh path/to/octascope-saver path/to/octascope-render
set -uo pipefail
saver=$1
render=$2
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib convert compare
start_xvfb 1600x1000
start_helper

seed=7
frames=20000
"$render" --seed $seed --frames $frames --png "$work/picture.png" 2>"$work/stderr" ||
  { fail "the renderer made no picture: $(cat "$work/stderr")"; finish "saver fit"; }

# How many pixels of the PNG $1 differ from the dump $2 (W x H) by more than $3 % of full scale.
differing() {
  convert "$1" -depth 8 "rgb:$work/expected.rgb" &&
    compare -metric AE -fuzz "$3%" -size "$4" -depth 8 "rgb:$work/expected.rgb" "rgb:$2" null: 2>&1 |
    cut -d' ' -f1
}

# check NAME WINDOW_W WINDOW_H BOX_X BOX_Y BOX_W BOX_H
check() {
  local name=$1 ww=$2 wh=$3 bx=$4 by=$5 bw=$6 bh=$7 win pid
  win=$(x create 0 0 "$ww" "$wh")
  OCTASCOPE_SAVER_STILL=$frames "$saver" --seed $seed --window-id "$win" </dev/null \
    >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  started_pids+=("$pid")
  drawn() { [ "$(x lit "$win" "$bx" "$by" "$bw" "$bh")" -gt 1000 ]; }
  poll 10 drawn || fail "$name: no picture within 10 s"
  sleep 0.5
  [ "$(x dump "$win" "$bx" "$by" "$bw" "$bh" "$work/seen.rgb")" = ok ] || fail "$name: no dump"
  # Black around the box.
  [ "$(x lit "$win" 0 0 "$ww" "$by")" -eq 0 ] && [ "$(x lit "$win" 0 0 "$bx" "$wh")" -eq 0 ] &&
    [ "$(x lit "$win" $((bx + bw)) 0 $((ww - bx - bw)) "$wh")" -eq 0 ] &&
    [ "$(x lit "$win" 0 $((by + bh)) "$ww" $((wh - by - bh)))" -eq 0 ] ||
    fail "$name: lit outside the picture's box"
  # Within a little over one step of 8 bits of the area average in linear light, nearly everywhere.
  convert "$work/picture.png" -colorspace RGB -scale "${bw}x${bh}!" -colorspace sRGB "$work/linear.png"
  convert "$work/picture.png" -scale "${bw}x${bh}!" "$work/srgb.png"
  convert "$work/picture.png" -sample "${bw}x${bh}!" "$work/nearest.png"
  local total=$((bw * bh)) near srgb nearest
  near=$(differing "$work/linear.png" "$work/seen.rgb" 1.2 "${bw}x${bh}")
  srgb=$(differing "$work/srgb.png" "$work/seen.rgb" 1.2 "${bw}x${bh}")
  nearest=$(differing "$work/nearest.png" "$work/seen.rgb" 1.2 "${bw}x${bh}")
  echo "$name: of $total pixels, $near differ from the linear-light area average, $srgb from sRGB's, $nearest from nearest"
  [ "$near" -le $((total / 1000)) ] || fail "$name: $near of $total pixels are not the area average in linear light"
  [ "$srgb" -ge $((total / 20)) ] || fail "$name: the picture is as if averaged in sRGB"
  [ "$nearest" -ge $((total / 20)) ] || fail "$name: the picture is as if by nearest neighbour"
  kill -TERM "$pid"
  ended_within "$pid" 1 || fail "$name: still running a second after SIGTERM"
  x destroy "$win" >/dev/null
}

check "1366x768 window" 1366 768 171 0 1024 768
check "200x150 preview" 200 150 0 0 200 150

finish "saver fit"
