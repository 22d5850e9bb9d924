#!/usr/bin/env bash
# Video export beside ffmpeg alone: for MP4, WebM and GIF, the renderer's whole export (the show,
# the frames' conversion, the pipe, ffmpeg) against ffmpeg encoding the very frames the renderer
# sends it, with the same arguments, read from a file in memory. Runs alternate, best of REPEATS;
# the ratio is ffmpeg's time over the renderer's (1.00 when the export costs nothing beyond ffmpeg).
# Usage: export_cost.sh BUILD_DIR [SECONDS_OF_SHOW [REPEATS]]
set -euo pipefail
render=$(realpath "${1:-build}")/octascope-render
seconds=${2:-5}
repeats=${3:-3}
scratch=/dev/shm
[ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$scratch")
trap 'rm -rf "$work"' EXIT

# A stand-in ffmpeg that keeps its arguments and the frames it is sent.
mkdir "$work/bin"
cat > "$work/bin/ffmpeg" << STANDIN
#!/bin/sh
printf '%s\n' "\$@" > "$work/args"
exec cat > "$work/frames"
STANDIN
chmod +x "$work/bin/ffmpeg"

wall() {  # seconds the command takes
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
best() { tr ' ' '\n' | sort -n | head -1; }

for ext in mp4 webm gif; do
    PATH="$work/bin:$PATH" "$render" --seed 1 --seconds "$seconds" --video "$work/sent.$ext"
    mapfile -t args < "$work/args"
    args[-1]="file:$work/alone.$ext"  # the output, in place of the renderer's temporary file
    frames=$(($(stat -c %s "$work/frames") / (640 * 480 * 3)))
    exports=() alone=()
    for _ in $(seq "$repeats"); do
        exports+=("$(wall "$render" --seed 1 --seconds "$seconds" --video "$work/export.$ext")")
        alone+=("$(wall ffmpeg "${args[@]:1}" < "$work/frames")")
    done
    e=$(echo "${exports[@]}" | best)
    a=$(echo "${alone[@]}" | best)
    awk -v x="$ext" -v f="$frames" -v e="$e" -v a="$a" 'BEGIN {
        printf "%-4s %d frames: export %.2f s, ffmpeg alone %.2f s, ratio %.2fx\n", x, f, e / 1000, a / 1000, a / e }'
    rm -f "$work/frames" "$work"/*."$ext"
done
