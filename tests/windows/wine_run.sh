#!/usr/bin/env bash
# Runs a Windows program under wine in the test run's prefix and on its X server (both made by
# wine_fixture.sh), with the program's exit status. Usage: wine_run.sh ROOT PROGRAM [ARGS...]
set -uo pipefail
root=$1
shift
if [ ! -d "$root/prefix" ]; then
  echo "FAIL: no wine prefix in $root (the windows_wine_setup test makes it)"
  exit 1
fi
export WINEPREFIX=$root/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY=:$(cat "$root/display")
export DISPLAY
exec wine "$@"
