#!/usr/bin/env bash
# Video export beside ffmpeg alone, and the flash count beside the export of the same run: for
# MP4, WebM and GIF, the renderer's whole export (the show,
# the frames' conversion, the pipe, ffmpeg) against ffmpeg encoding the very frames the renderer
# sends it, with the same arguments, read from a file in memory. Runs alternate, best of REPEATS;
# the ratio is ffmpeg's time over the renderer's (1.00 when the export costs nothing beyond ffmpeg).
# Then --flashes, plain and --gentle, against the same run's lossless MKV (FFV1) through ffmpeg.
# Usage: export_cost.sh BUILD_DIR [SECONDS_OF_SHOW [REPEATS]]
set -euo pipefail
render=$(realpath "${1:-build}")/octascope-render
seconds=${2:-5}
repeats=${3:-3}
scratch=/dev/shm
[ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$scratch")
trap 'rm -rf "$work"' EXIT

# A stand-in ffmpeg that keeps its arguments and the frames it is sent, and writes a byte to its
# output, as the renderer refuses an encoder that wrote nothing.
mkdir "$work/bin"
cat > "$work/bin/ffmpeg" << STANDIN
#!/bin/bash
printf '%s\n' "\$@" > "$work/args"
out=\${@: -1}
printf x > "\${out#file:}"
exec cat > "$work/frames"
STANDIN
chmod +x "$work/bin/ffmpeg"

wall() {  # seconds the command takes
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null || [ $? = 3 ]  # a flash count over the limit is a result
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

# The flash count costs at most the run's MKV: the same frames analysed instead of encoded.
if command -v ffmpeg > /dev/null; then
    mkv=() plain=() gentle=()
    for _ in $(seq "$repeats"); do
        mkv+=("$(wall "$render" --seed 1 --seconds "$seconds" --video "$work/run.mkv")")
        plain+=("$(wall "$render" --seed 1 --seconds "$seconds" --flashes)")
        gentle+=("$(wall "$render" --seed 1 --seconds "$seconds" --flashes --gentle)")
        rm -f "$work/run.mkv"
    done
    m=$(echo "${mkv[@]}" | best)
    p=$(echo "${plain[@]}" | best)
    g=$(echo "${gentle[@]}" | best)
    awk -v m="$m" -v p="$p" -v g="$g" 'BEGIN {
        printf "flashes: %.2f s, gentle %.2f s, the MKV export %.2f s: %.2fx and %.2fx of it\n", p / 1000, g / 1000, m / 1000, p / m, g / m }'
fi
