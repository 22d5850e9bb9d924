#!/usr/bin/env bash
# octascope-render's video and gallery paths, quick enough for the sanitizer build: the video goes
# to a stand-in ffmpeg that copies its input, so the bytes the renderer sends are counted exactly.
# Usage: export_paths_test.sh path/to/octascope-render
set -u
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in takes ffmpeg's arguments and copies standard input to the output, the last one.
mkdir "$work/bin"
cat > "$work/bin/ffmpeg" <<'STANDIN'
#!/bin/sh
for out; do :; done
out=${out#file:}
exec cat > "$out"
STANDIN
chmod +x "$work/bin/ffmpeg"

frame_bytes=$((640 * 480 * 3))
# One second at 60 frames a second, and at scale 2 thirty frames of four times the size.
for case in "mp4 1 60 1" "webm 2 30 4" "gif 1 25 1"; do
    read -r ext scale fps size <<<"$case"
    PATH="$work/bin:$PATH" "$render" --seed 3 --seconds 1 --fps "$fps" --scale "$scale" \
        --video "$work/v.$ext" 2>"$work/err" || fail "$ext: $(cat "$work/err")"
    bytes=$(stat -c %s "$work/v.$ext" 2>/dev/null || echo 0)
    per_frame=$((frame_bytes * size))
    frames=$((bytes / per_frame))
    [ $((bytes % per_frame)) -eq 0 ] || fail "$ext: $bytes bytes is not a whole number of frames"
    [ "$frames" -ge "$fps" ] && [ "$frames" -le $((fps + 1)) ] ||
        fail "$ext: $frames frames sent for one second at $fps a second"
done

# Slower than its frame rate, several video frames show one show frame, and none comes after the
# run's end: 2 frames at 1 a second and 10 video frames a second are 2 seconds, 21 video frames.
PATH="$work/bin:$PATH" "$render" --seed 3 --frames 2 --speed 1 --fps 10 --video "$work/slow.webm" ||
    fail "a slow video"
bytes=$(stat -c %s "$work/slow.webm" 2>/dev/null || echo 0)
[ "$bytes" -eq $((21 * frame_bytes)) ] || fail "a slow video: $((bytes / frame_bytes)) frames, not 21"

# The gallery: nineteen pictures and the contact sheet.
"$render" --gallery "$work/gallery" >/dev/null 2>"$work/err" || fail "gallery: $(cat "$work/err")"
[ "$(ls "$work/gallery" | grep -c '\.png$')" -eq 20 ] || fail "gallery: $(ls "$work/gallery")"

[ $failures -eq 0 ] || exit 1
echo "export paths: all checks passed"
