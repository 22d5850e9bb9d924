#!/usr/bin/env bash
# The saver on a server whose only visual has 16 bits a pixel: refused at the start with one line
# and status 1, also for a window too small to hold a picture yet (which once slipped past the
# check and was drawn into at 32 bits a pixel after a resize).
# Usage: saver_depth_test.sh path/to/octascope-saver
set -uo pipefail
saver=$1
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib
start_xvfb 800x600 16
start_helper

for size in "1 1" "300 200"; do
  id=$(x create 0 0 $size)
  timeout 5 "$saver" --window-id "$id" </dev/null >/dev/null 2>"$work/stderr"
  status=$?
  [ "$status" -eq 1 ] || fail "a ${size/ /x} window at depth 16: status $status, not 1"
  grep -q "32 bits a pixel" "$work/stderr" && [ "$(wc -l <"$work/stderr")" -eq 1 ] ||
    fail "a ${size/ /x} window at depth 16: $(cat "$work/stderr")"
done

finish "saver at depth 16"
