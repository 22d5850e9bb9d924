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
# Video frames sent: ceil(N * fps / speed) of them, at least one, at several speeds and rates,
# including a speed below the rate and a run shorter than one video frame.
while read -r ext scale run fps speed expected; do
    # shellcheck disable=SC2086
    PATH="$work/bin:$PATH" "$render" --seed 3 $run --fps "$fps" --scale "$scale" \
        ${speed:+--speed $speed} --video "$work/v.$ext" 2>"$work/err" || fail "$ext: $(cat "$work/err")"
    bytes=$(stat -c %s "$work/v.$ext" 2>/dev/null || echo 0)
    per_frame=$((frame_bytes * scale * scale))
    [ "$bytes" -eq $((expected * per_frame)) ] ||
        fail "$ext, $run at $fps a second: $((bytes / per_frame)) frames, not $expected"
done << 'CASES'
mp4 1 --seconds=1 60 20000 60
webm 2 --seconds=1 30 20000 30
gif 1 --seconds=2.01 25 20000 51
mkv 1 --seconds=10 60 20000 600
apng 1 --frames=1000 25 1000 25
gif 1 --frames=2 10 1 20
webm 1 --frames=100 60 20000 1
mp4 1 --frames=0 60 20000 1
mkv 1 --frames=7 7 3 17
CASES

# The frames sent are the show's: frame k is the screen after floor((k + 1) * speed / fps) frames,
# capped at the run's end, so the last is the screen the run ends with; with --from F they are the
# whole run's from F on.
rgb_of() {  # the screen and DAC dumps of a run, as the RGB frame the video would get
    python3 - "$1" "$2" << 'PY'
import sys
screen, dac = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
colour = [bytes(((dac[i * 3 + c] << 2) | (dac[i * 3 + c] >> 4)) & 255 for c in range(3)) for i in range(256)]
sys.stdout.buffer.write(b"".join(colour[i] for i in screen))
PY
}
frame_of() { tail -c +$(($2 * frame_bytes + 1)) "$1" | head -c $frame_bytes; }
for at in 400 1000 1250; do
    "$render" --seed 3 --frames $at --screen "$work/s$at" --dac "$work/d$at" || fail "dumps at $at"
done
for ext in mp4 webm gif; do
    PATH="$work/bin:$PATH" "$render" --seed 3 --frames 1250 --fps 50 --video "$work/whole.$ext" ||
        fail "$ext of 1250 frames"
    [ "$(stat -c %s "$work/whole.$ext")" -eq $((4 * frame_bytes)) ] || fail "$ext: 1250 frames at 400 a frame"
    cmp -s <(frame_of "$work/whole.$ext" 0) <(rgb_of "$work/s400" "$work/d400") ||
        fail "$ext: video frame 0 is the screen after 400 frames"
    cmp -s <(frame_of "$work/whole.$ext" 3) <(rgb_of "$work/s1250" "$work/d1250") ||
        fail "$ext: the last video frame is the screen at the run's end"
done
PATH="$work/bin:$PATH" "$render" --seed 3 --from 400 --frames 850 --fps 50 \
    --video "$work/from.gif" || fail "a GIF with --from"
cmp -s "$work/from.gif" <(tail -c +$((frame_bytes + 1)) "$work/whole.gif") ||
    fail "--from 400: the GIF's frames are the whole run's from frame 400 on"

# An ffmpeg that takes every frame and ends well but writes nothing: a failure, and no file.
mkdir "$work/mute"
printf '#!/bin/sh\ncat > /dev/null\n' > "$work/mute/ffmpeg"
chmod +x "$work/mute/ffmpeg"
PATH="$work/mute:$PATH" "$render" --seed 1 --frames 1000 --video "$work/empty.mp4" 2>"$work/err"
status=$?
[ $status -eq 1 ] && [ "$(cat "$work/err")" = \
    "octascope-render: $work/empty.mp4: ffmpeg ended with status 0 but wrote nothing" ] ||
    fail "an empty video: status $status, '$(cat "$work/err")'"
ls "$work" | grep -q '^empty' && fail "an empty video: a file is left"

# The gallery: nineteen pictures named from the pattern table, and the contact sheet.
"$render" --gallery "$work/gallery" >/dev/null 2>"$work/err" || fail "gallery: $(cat "$work/err")"
[ "$(ls "$work/gallery" | grep -c '\.png$')" -eq 20 ] || fail "gallery: $(ls "$work/gallery")"
"$render" --list-patterns | while read -r row name; do printf '%02d-%s.png\n' "$row" "$name"; done |
    cmp -s - <(ls "$work/gallery" | grep -v contact-sheet) || fail "gallery: the table's names"

# A gallery that fails on a full disk removes the folder it made, and not one it found.
mkdir "$work/small"
if mount -t tmpfs -o size=256k tmpfs "$work/small" 2> /dev/null; then
    "$render" --gallery "$work/small/made" > /dev/null 2> "$work/err"
    status=$?
    [ $status -eq 1 ] && grep -q "No space left on device" "$work/err" ||
        fail "a gallery on a full disk: status $status, '$(cat "$work/err")'"
    [ -e "$work/small/made" ] && fail "a failed gallery leaves the folder it made: $(ls "$work/small/made")"
    mkdir "$work/small/found"
    "$render" --gallery "$work/small/found" > /dev/null 2>&1 && fail "a gallery in a full folder"
    [ -d "$work/small/found" ] && [ -z "$(ls -A "$work/small/found")" ] ||
        fail "a failed gallery in a folder it found: $(ls -A "$work/small/found" 2>&1)"
    umount "$work/small"
fi

[ $failures -eq 0 ] || exit 1
echo "export paths: all checks passed"
