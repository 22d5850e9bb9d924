#!/usr/bin/env bash
# octascope-render's videos and gallery, checked with ffprobe and ffmpeg. Skipped without ffmpeg.
set -u
render=$(realpath "$1")
flash_count=$(realpath "$2")
source "$(dirname "$0")/require_tools.sh"
require_tools ffmpeg ffprobe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# codec,width,height,frames of a video's first stream.
probe() {
    ffprobe -v error -select_streams v:0 -count_frames \
        -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$1"
}
# A picture or video frame as raw RGB, to compare pixel for pixel.
raw() { ffmpeg -v error -i "$1" ${2:+-vf "select=eq(n\,$2)"} -frames:v 1 -f rawvideo -pix_fmt rgb24 -; }

# Ten seconds of seed 1 at the show's speed: 600 frames of H.264 in 4:2:0, ten seconds long.
"$render" --seed 1 --seconds 10 --video "$work/show.mp4" || fail "mp4"
[ "$(probe "$work/show.mp4")" = "h264,640,480,600" ] || fail "mp4 is $(probe "$work/show.mp4")"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/show.mp4")
[ "${duration%%.*}" = 10 ] && [ "$(printf '%.2f' "$duration")" = 10.00 ] || fail "mp4 lasts $duration s"
[ "$(ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 "$work/show.mp4")" = yuv420p ] \
    || fail "mp4 pixel format"

# A GIF at 25 frames a second, its colours exact: its first frame is the screen after 800 frames,
# and its last, frame 99, the screen after 80000 frames, as --png of the same run.
"$render" --seed 1 --seconds 4 --video "$work/show.gif" || fail "gif"
[ "$(probe "$work/show.gif")" = "gif,640,480,100" ] || fail "gif is $(probe "$work/show.gif")"
"$render" --seed 1 --frames 80000 --png "$work/80000.png" || fail "png of frame 80000"
cmp -s <(raw "$work/show.gif" 99) <(raw "$work/80000.png") || fail "the GIF's last frame differs"
"$render" --seed 1 --frames 800 --png "$work/800.png" || fail "png of frame 800"
cmp -s <(raw "$work/show.gif" 0) <(raw "$work/800.png") || fail "the GIF's first frame differs"

# Lossless video: FFV1 in Matroska and an animated PNG, each frame decoded equal to the show's
# screen after its frames (here 400 a video frame at 50 a second), also with --from.
for frame in 400 800 1200 1600 2000 2400; do
    "$render" --seed 6 --frames $frame --png "$work/at$frame.png" || fail "png of frame $frame"
done
for video in "lossless.mkv ffv1 --frames=2400" "lossless.apng apng --frames=2400" \
    "from.mkv ffv1 --from=800 --frames=1600" "from.apng apng --from=800 --frames=1600"; do
    read -r name codec run <<< "$video"
    # shellcheck disable=SC2086
    "$render" --seed 6 $run --fps 50 --video "$work/$name" || fail "$name"
    count=$(probe "$work/$name" | cut -d, -f4)
    [ "$(probe "$work/$name" | cut -d, -f1-3)" = "$codec,640,480" ] || fail "$name is $(probe "$work/$name")"
    case $run in *from=*) first=2 ;; *) first=0 ;; esac  # video frames before --from's frame
    [ "$count" = $((6 - first)) ] || fail "$name has $count frames"
    for k in $(seq 0 $((count - 1))); do
        cmp -s <(raw "$work/$name" $k) <(raw "$work/at$(((k + first + 1) * 400)).png") \
            || fail "$name: frame $k differs from the show"
    done
done

# --size: the show fitted as on a screen of that size. At 1920x1080 a frame is the 2x picture with
# black sides; at 1080x1920, a vertical video, the picture is scaled by area to the width, black
# above and below; gentle too.
crop() { ffmpeg -v error -i "$1" -vf "crop=$2" -frames:v 1 -f rawvideo -pix_fmt rgb24 -; }
black() { [ "$(crop "$1" "$2" | tr -d '\0' | wc -c)" = 0 ]; }
"$render" --seed 6 --frames 400 --scale 2 --png "$work/2x.png" || fail "png at scale 2"
"$render" --seed 6 --frames 400 --fps 50 --size 1920x1080 --video "$work/wide.mkv" || fail "--size"
[ "$(probe "$work/wide.mkv")" = "ffv1,1920,1080,1" ] || fail "--size 1920x1080 is $(probe "$work/wide.mkv")"
cmp -s <(crop "$work/wide.mkv" 1280:960:320:60) <(raw "$work/2x.png") \
    || fail "--size 1920x1080: the box is not the 2x picture"
for strip in 320:1080:0:0 320:1080:1600:0 1280:60:320:0 1280:60:320:1020; do
    black "$work/wide.mkv" $strip || fail "--size 1920x1080: $strip is not black"
done
"$render" --seed 6 --frames 400 --size 1080x1920 --png "$work/tall.png" || fail "--size 1080x1920"
[ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/tall.png")" = 1080,1920 ] \
    || fail "--size 1080x1920 is not 1080x1920"
black "$work/tall.png" 1080:555:0:0 && black "$work/tall.png" 1080:555:0:1365 \
    && ! black "$work/tall.png" 1080:810:0:555 || fail "--size 1080x1920: not the picture across the middle"
"$render" --seed 2 --seconds 10 --gentle --size 1080x1920 --video "$work/tall.mkv" \
    || fail "--gentle --size"
"$render" --flashes-of "$work/tall.mkv" > /dev/null || fail "--gentle --size 1080x1920 fails the count"

# --flashes-of: a video file counted as --flashes counts the run it was made from, whatever its
# name. A lossless MKV of seed 2 gives the run's own lines and verdict, and fails; the gentle one
# passes; something not a video is refused.
(cd "$work" && "$render" --seed 2 --seconds 10 --video -plain:2.mkv) || fail "plain mkv of seed 2"
"$render" --seed 2 --seconds 10 --flashes > "$work/run.flashes"
(cd "$work" && "$render" --flashes-of -plain:2.mkv > "$work/file.flashes")
status=$?
[ $status = 3 ] || fail "--flashes-of a plain MKV: status $status, not 3"
cmp -s "$work/run.flashes" "$work/file.flashes" || fail "--flashes-of: not the run's own count"
"$render" --seed 2 --seconds 10 --gentle --video "$work/gentle.mkv" || fail "gentle mkv of seed 2"
"$render" --flashes-of "$work/gentle.mkv" > "$work/gentle.flashes" \
    || fail "--flashes-of a gentle MKV: status $?"
tail -1 "$work/gentle.flashes" | grep -q '^verdict: pass;' || fail "--flashes-of: '$(tail -1 "$work/gentle.flashes")'"
# A stream of a variable rate, two frames a second and then a second of 60 alternating black and
# white, whose stated rate is the first part's: no frame is dropped, so the flashing second fails.
(cd "$work" && ffmpeg -loglevel error -f lavfi -i "color=gray:s=64x64:r=2:d=5" -c:v ffv1 slow.mkv &&
    ffmpeg -loglevel error -f lavfi -i "color=black:s=64x64:r=60:d=1,geq=lum='255*mod(N,2)':cb=128:cr=128" \
        -c:v ffv1 flashing.mkv &&
    printf 'file slow.mkv\nfile flashing.mkv\n' > parts.txt &&
    ffmpeg -loglevel error -f concat -i parts.txt -c copy variable.mkv) || fail "a variable-rate MKV"
"$render" --flashes-of "$work/variable.mkv" > "$work/variable.flashes"
status=$?
[ $status = 3 ] && grep -qx '7 29.5 0 29.5 0' "$work/variable.flashes" \
    || fail "--flashes-of a variable rate: status $status, '$(tail -2 "$work/variable.flashes")'"
echo "not a video" > "$work/text.mkv"
"$render" --flashes-of "$work/text.mkv" > /dev/null 2> "$work/err"
status=$?
[ $status = 2 ] && [ "$(cat "$work/err")" = "octascope-render: $work/text.mkv: not a video that ffmpeg can read" ] \
    || fail "--flashes-of a text file: status $status, '$(cat "$work/err")'"

# No video is empty: a run of no frames, or of fewer than a video frame's worth, has one frame.
for case in "gif 0" "mp4 0" "webm 0" "mp4 100" "webm 100"; do
    read -r ext frames <<< "$case"
    "$render" --seed 1 --frames "$frames" --video "$work/short.$ext" || fail "$ext of $frames frames"
    [ "$(probe "$work/short.$ext" | cut -d, -f4)" = 1 ] \
        || fail "$ext of $frames frames is $(probe "$work/short.$ext")"
done

# Every legal file name is written as a file, however ffmpeg would read it as a URL or option.
for name in -dash.gif x:y.gif pipe:1.gif file:z.gif; do
    (cd "$work" && "$render" --seed 1 --frames 2000 --video "$name" 2> "$work/err") \
        || fail "$name: $(cat "$work/err")"
    [ "$(probe "$work/$name")" = "gif,640,480,3" ] || fail "$name is $(probe "$work/$name")"
done

# A video written in place: a WebM through a FIFO; a GIF to a full disk names the cause.
mkfifo "$work/fifo.webm"
timeout -s KILL 60 cat "$work/fifo.webm" > "$work/from-fifo.webm" &
timeout -s KILL 60 "$render" --seed 1 --seconds 1 --fps 30 --video "$work/fifo.webm" \
    || fail "webm to a FIFO"
wait
[ -p "$work/fifo.webm" ] && [ "$(probe "$work/from-fifo.webm")" = "vp9,640,480,30" ] \
    || fail "webm through a FIFO is $(probe "$work/from-fifo.webm")"
ln -s /proc/self/fd/1 "$work/out.gif"
"$render" --seed 1 --seconds 1 --video "$work/out.gif" > /dev/full 2> "$work/err"
status=$?
[ $status = 1 ] && [ "$(cat "$work/err")" = "octascope-render: $work/out.gif: No space left on device" ] \
    || fail "a GIF to a full disk: status $status, '$(cat "$work/err")'"

# Enlarged, and the other container.
"$render" --seed 1 --seconds 1 --scale 2 --video "$work/big.mp4" || fail "mp4 at scale 2"
[ "$(probe "$work/big.mp4")" = "h264,1280,960,60" ] || fail "scale 2 is $(probe "$work/big.mp4")"
"$render" --seed 1 --seconds 1 --fps 30 --video "$work/show.webm" || fail "webm"
[ "$(probe "$work/show.webm")" = "vp9,640,480,30" ] || fail "webm is $(probe "$work/show.webm")"
# --quality: a lower number, a bigger file.
"$render" --seed 1 --seconds 1 --fps 30 --quality 45 --video "$work/rough.webm" || fail "--quality"
[ "$(stat -c %s "$work/rough.webm")" -lt "$(stat -c %s "$work/show.webm")" ] \
    || fail "--quality 45 is no smaller than the default 30"
"$render" --seed 2 --frames 3000 --scale 3 --png "$work/big.png" || fail "png at scale 3"
[ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/big.png")" = 1920,1440 ] \
    || fail "png at scale 3 is not 1920x1440"

# SIGTERM in the middle of a real encode: ffmpeg is stopped and reaped, no file is left.
set -m
"$render" --seed 1 --seconds 1000 --video "$work/killed.mp4" 2> "$work/err" &
pid=$!
set +m
for _ in $(seq 100); do
    encoder=$(pgrep -P $pid ffmpeg) && ls "$work" | grep -q '^killed.mp4.partial' && break
    sleep 0.1
done
sleep 0.5
kill -TERM $pid
wait $pid 2> /dev/null
status=$?
[ $status = 143 ] || fail "SIGTERM in an encode: status $status"
[ -n "${encoder:-}" ] && kill -0 "$encoder" 2> /dev/null && fail "SIGTERM in an encode: ffmpeg runs on"
ls "$work" | grep -q '^killed' && fail "SIGTERM in an encode: a file is left"

# The gallery: nineteen pictures and the sheet, none blank, no two alike, each the screen of the
# seed and frame it names.
"$render" --gallery "$work/gallery" > "$work/gallery.txt" || fail "gallery"
[ "$(ls "$work/gallery" | grep -c '^[01][0-9]-[a-z-]*\.png$')" = 19 ] || fail "nineteen pictures"
[ -s "$work/gallery/10-antidiagonal-stripes.png" ] || fail "row 10's name"
[ -s "$work/gallery/contact-sheet.png" ] || fail "contact sheet"
for f in "$work"/gallery/*.png; do
    [ "$(raw "$f" | od -An -v -tu1 | tr -s ' ' '\n' | sort -u | wc -l)" -gt 3 ] || fail "$f is blank"
done
[ "$(md5sum "$work"/gallery/*.png | awk '{print $1}' | sort -u | wc -l)" = 20 ] \
    || fail "two gallery pictures are alike"
read -r name _ seed _ frame < <(grep '^07-' "$work/gallery.txt" | tr -d ',')
"$render" --seed "$seed" --frames "$frame" --png "$work/again.png"
cmp -s "$work/again.png" "$work/gallery/${name%:}" || fail "$name is not seed $seed at frame $frame"
ls -a "$work" "$work/gallery" | grep -q partial && fail "a temporary file is left"

# A gentle video for publishing, decoded, passes the flash count (4:2:0 and the encoder's loss
# included); the plain one of the same seed fails it.
"$render" --seed 2 --seconds 20 --gentle --video "$work/gentle.mp4" || fail "gentle mp4"
"$render" --seed 2 --seconds 20 --video "$work/plain.mp4" || fail "plain mp4"
ffmpeg -v error -i "$work/gentle.mp4" -f rawvideo -pix_fmt bgr0 - | "$flash_count" 640 480 60 \
    > "$work/gentle.count" || fail "the gentle MP4 fails the flash count: $(cat "$work/gentle.count")"
ffmpeg -v error -i "$work/plain.mp4" -f rawvideo -pix_fmt bgr0 - | "$flash_count" 640 480 60 \
    > "$work/plain.count" && fail "the plain MP4 passes the flash count: $(cat "$work/plain.count")"
"$render" --flashes-of "$work/gentle.mp4" > /dev/null || fail "--flashes-of the gentle MP4: status $?"
"$render" --flashes-of "$work/plain.mp4" > /dev/null
[ $? = 3 ] || fail "--flashes-of the plain MP4 does not fail"

if [ $failures -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "render_media: all passed"
