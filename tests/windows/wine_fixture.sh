#!/usr/bin/env bash
# The test run's wine: `start ROOT` makes a wine prefix in ROOT/prefix and a virtual X server at
# 1024x768 for it, and keeps the prefix's server running so that each test's programs start at
# once; `stop ROOT` ends both and removes ROOT. A missing tool skips the run on a workstation and
# fails it in CI.
set -uo pipefail
action=$1 root=$2

case $action in
  start)
    for tool in wine Xvfb xdotool import convert; do
      if ! command -v "$tool" >/dev/null; then
        if [ "${CI:-}" = true ]; then echo "FAIL: $tool is not installed"; exit 1; fi
        echo "SKIP: $tool is not installed"
        exit 77
      fi
    done
    [ -d "$root" ] && bash "$0" stop "$root"
    mkdir -p "$root"
    # The server picks a free display and says which; nothing of it keeps the test's output open.
    exec 3>"$root/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp </dev/null >"$root/xvfb.log" 2>&1 &
    echo $! >"$root/xvfb.pid"
    exec 3>&-
    for _ in $(seq 50); do [ -s "$root/display" ] && break; sleep 0.1; done
    if [ ! -s "$root/display" ]; then echo "FAIL: Xvfb did not start"; cat "$root/xvfb.log"; exit 1; fi
    export WINEPREFIX=$root/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    DISPLAY=:$(cat "$root/display")
    export DISPLAY
    # A server that stays until stop, started first so that the prefix is made on it; mono and
    # gecko, which the prefix would offer to download, are left out.
    mkdir -p "$WINEPREFIX"
    wineserver --persistent </dev/null >"$root/wineserver.log" 2>&1
    if ! wine wineboot --init </dev/null >"$root/wineboot.log" 2>&1; then
      echo "FAIL: wineboot"; cat "$root/wineboot.log"; exit 1
    fi
    echo "wine prefix ready on display $DISPLAY"
    ;;
  stop)
    if [ -d "$root/prefix" ]; then
      WINEPREFIX=$root/prefix wineserver --kill 2>/dev/null
      WINEPREFIX=$root/prefix wineserver --wait 2>/dev/null
    fi
    [ -s "$root/xvfb.pid" ] && kill "$(cat "$root/xvfb.pid")" 2>/dev/null
    rm -rf "$root"
    echo "wine prefix removed"
    ;;
  *)
    echo "usage: wine_fixture.sh start|stop ROOT" >&2
    exit 2
    ;;
esac
