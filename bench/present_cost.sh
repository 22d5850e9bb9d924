#!/usr/bin/env bash
# The CPU share of the show at its own speed beside that of a window that only presents a fixed
# texture, each over 10 seconds, on the current display or else a virtual X server.
# Usage: present_cost.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
seconds=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  trap 'kill $xvfb; rm -rf "$work"' EXIT
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
fi
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU share in per cent of one core of process $1 over the measuring time.
measure() {
  local before after
  before=$(cpu_ticks "$1"); sleep "$seconds"; after=$(cpu_ticks "$1")
  awk -v d=$((after - before)) -v t="$ticks" -v s=$seconds 'BEGIN { printf "%.1f", 100 * d / (t * s) }'
}

"$build/octascope" >/dev/null & show=$!
sleep 2; xdotool key space; sleep 2
show_share=$(measure $show)
xdotool key space; wait $show

"$build/present-baseline" 2>/dev/null & base=$!
sleep 2
base_share=$(measure $base)
xdotool key space; wait $base

"$build/present-baseline" --convert --seconds 5 2>"$work/present"
"$build/present-baseline" --seconds 5 2>>"$work/present"
echo "show at its own speed:      $show_share% of one core"
echo "presenting a fixed texture: $base_share% of one core"
echo "the show's own work:        $(awk -v a="$show_share" -v b="$base_share" 'BEGIN { printf "%.1f", a - b }')% of one core"
echo "one present with the frame converted: $(sed -n 1p $work/present)"
echo "one present of a fixed texture:       $(sed -n 2p $work/present)"
rm -f "$work/present"
