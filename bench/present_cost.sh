#!/usr/bin/env bash
# The full-screen show's CPU share beside the saver's on the root window, side by side on a
# 1920x1080 virtual X server of their own, each over 10 seconds at the show's own speed, with the X
# server's share for each and the show's resident memory; then one present's scaled copy at each
# branch of the fit rule. Usage: present_cost.sh BUILD_DIR [WIDTHxHEIGHT]
set -euo pipefail
build=${1:-build}
size=${2:-1920x1080}
seconds=10
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb; rm -rf "$work"' EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -br -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "the virtual X server did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The CPU shares, in per cent of one core, of process $1 and of the X server over the measuring
# time.
measure() {
  local before server_before after server_after
  before=$(cpu_ticks "$1"); server_before=$(cpu_ticks $xvfb)
  sleep "$seconds"
  after=$(cpu_ticks "$1"); server_after=$(cpu_ticks $xvfb)
  awk -v d=$((after - before)) -v x=$((server_after - server_before)) -v t="$ticks" -v s=$seconds \
    'BEGIN { printf "%5.1f%% of one core, the X server %5.1f%%", 100 * d / (t * s), 100 * x / (t * s) }'
}
memory() { awk '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 } END { printf "%.1f MB resident, %.1f MB at most", r / 1024, h / 1024 }' "/proc/$1/status"; }

"$build/apps/octascope-saver/octascope-saver" --root & saver=$!
sleep 2
saver_share=$(measure $saver)
saver_memory=$(memory $saver)
kill -TERM $saver; wait $saver || true

"$build/octascope" >/dev/null & show=$!
sleep 2; xdotool key space; sleep 2
show_share=$(measure $show)
show_memory=$(memory $show)
xdotool key space; wait $show || true

echo "on a ${size} screen, at the show's own speed, over ${seconds} s each:"
echo "  the saver (--root):      $saver_share; $saver_memory"
echo "  the show (full-screen):  $show_share; $show_memory"
if [ -x "$build/apps/octascope-saver/rgb-cost" ]; then
  echo "the colour conversion and scaled copy on one core, best of 300:"
  "$build/apps/octascope-saver/rgb-cost" | sed 's/^/  /'
fi
