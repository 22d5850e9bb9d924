#!/usr/bin/env bash
# The saver's CPU share beside the full-screen show's, each over 10 seconds on a 1920x1080 virtual
# X server, with the server's own share for each; then the time of one of the saver's presents
# (expansion, scale and XShmPutImage), and the colour conversion's own cost. Usage: saver_cost.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
seconds=10
size=1920x1080
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb; rm -rf "$work"' EXIT
# On a display the server chooses free, whose number it writes once it takes clients.
Xvfb -displayfd 3 -screen 0 ${size}x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$work/display")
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

"$build/apps/octascope-saver/octascope-saver" --root & saver=$!
sleep 2
saver_share=$(measure $saver)
kill -TERM $saver; wait $saver

"$build/octascope" >/dev/null & show=$!
sleep 2; xdotool key space; sleep 2
show_share=$(measure $show)
xdotool key space; wait $show || true

echo "on a ${size} screen, at the show's own speed, over ${seconds} s:"
echo "  the saver (--root):      $saver_share"
echo "  the show (full-screen):  $show_share"
"$build/apps/octascope-saver/saver-present" 5 | sed 's/^/  /'
echo "the colour conversion, best of 300:"
"$build/apps/octascope-saver/rgb-cost" | sed 's/^/  /'
