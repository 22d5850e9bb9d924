#!/usr/bin/env bash
# The saver's CPU share beside the full-screen show's, each over 10 seconds on a virtual X server
# of 1920x1080 or the size given, with the server's own share for each, and the Wayland saver's on
# a background surface of sway's headless output of that size, with the compositor's; then the
# time of one of the saver's presents (expansion, scale and XShmPutImage), and the colour
# conversion's own cost.
# Usage: saver_cost.sh BUILD_DIR [WIDTHxHEIGHT]
set -euo pipefail
build=${1:-build}
seconds=10
size=${2:-1920x1080}
work=$(mktemp -d)
xvfb= sway=
trap '[ -n "$xvfb" ] && kill $xvfb; [ -n "$sway" ] && kill $sway; rm -rf "$work"' EXIT
# On a display the server chooses free, whose number it writes once it takes clients.
Xvfb -displayfd 3 -screen 0 ${size}x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The CPU shares, in per cent of one core, of process $1 and of its server (the X server unless
# given: pid $2, named $3) over the measuring time.
measure() {
  local server=${2:-$xvfb} name=${3:-the X server} before server_before after server_after
  before=$(cpu_ticks "$1"); server_before=$(cpu_ticks "$server")
  sleep "$seconds"
  after=$(cpu_ticks "$1"); server_after=$(cpu_ticks "$server")
  awk -v d=$((after - before)) -v x=$((server_after - server_before)) -v t="$ticks" -v s=$seconds \
    -v n="$name" \
    'BEGIN { printf "%5.1f%% of one core, %s %5.1f%%", 100 * d / (t * s), n, 100 * x / (t * s) }'
}

"$build/apps/octascope-saver/octascope-saver" --root & saver=$!
sleep 2
saver_share=$(measure $saver)
kill -TERM $saver; wait $saver

"$build/octascope" >/dev/null & show=$!
sleep 2; xdotool key space; sleep 2
show_share=$(measure $show)
xdotool key space; wait $show || true

# The Wayland saver on sway's headless output, sway as an unprivileged user when run as root.
wayland_share="not measured: no sway"
if command -v sway >/dev/null; then
  runtime=$work/runtime
  mkdir -m 700 "$runtime"
  echo "output HEADLESS-1 resolution $size" >"$runtime/config"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$work"
    chown -R 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$runtime/config" \
    >/dev/null 2>&1 &
  sway=$!
  socket=
  for _ in $(seq 100); do
    socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -1)
    [ -n "$socket" ] && break
    sleep 0.05
  done
  [ -n "$socket" ] || { echo "sway did not start" >&2; exit 1; }
  XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket \
    "$build/apps/octascope-saver/octascope-saver" --layer background & saver=$!
  sleep 2
  wayland_share=$(measure $saver $sway "the compositor")
  kill -TERM $saver; wait $saver
fi

echo "on a ${size} screen, at the show's own speed, over ${seconds} s:"
echo "  the saver (--root):      $saver_share"
echo "  the show (full-screen):  $show_share"
echo "  the saver on Wayland (--layer background): $wayland_share"
"$build/apps/octascope-saver/saver-present" 5 | sed 's/^/  /'
echo "the colour conversion, best of 300:"
"$build/apps/octascope-saver/rgb-cost" | sed 's/^/  /'
