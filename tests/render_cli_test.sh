#!/usr/bin/env bash
# octascope-render from the command line: outputs, the trace format and bad input.
set -u
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The first palette: entry 1 is (46, 5, 26) and entry 2 (42, 5, 19) before any frame.
"$render" --seed 1 --frames 0 --dac "$work/dac" --palette "$work/pal" --screen "$work/screen" \
    || fail "dumps at frame 0"
[ "$(od -An -tu1 -N9 "$work/dac" | tr -s ' ')" = " 0 0 0 46 5 26 42 5 19" ] || fail "DAC entries 1 and 2"
[ "$(stat -c %s "$work/dac")" = 768 ] || fail "DAC dump size"
[ "$(stat -c %s "$work/screen")" = 307200 ] || fail "screen dump size"
[ "$(tr -d '\0' < "$work/screen" | wc -c)" = 0 ] || fail "blank screen"

# The trace: a pick before frame 1, one line a frame, the random state last.
"$render" --seed 5 --frames 250 --trace > "$work/trace" || fail "trace run"
head -1 "$work/trace" | grep -Eq '^pick 1 [0-9]+ [0-9]+ [01]$' || fail "first pick line"
[ "$(grep -c '^frame ' "$work/trace")" = 250 ] || fail "frame line count"
sed -n 2p "$work/trace" | grep -Eq '^frame 1 -?[0-9]+ -?[0-9]+ -?[0-9]+$' || fail "frame line"
tail -1 "$work/trace" | grep -Eq '^rng [0-9]+$' || fail "rng line"
"$render" --seed 5 --frames 250 --trace | cmp -s - "$work/trace" || fail "the same seed repeats"
"$render" --seed 5 --frames 20000 --pattern 16 --trace | grep '^pick' | grep -vq '^pick [0-9]* 16 ' \
    && fail "--pattern forces the row"

# Without --seed the seed is said on stderr, and repeats the run.
"$render" --frames 300 --trace > "$work/t1" 2> "$work/err" || fail "unseeded run"
seed=$(sed -n 's/^seed \([0-9]*\)$/\1/p' "$work/err")
[ -n "$seed" ] || fail "seed on stderr"
"$render" --seed "$seed" --frames 300 --trace | cmp -s - "$work/t1" || fail "the said seed repeats the run"

# A PNG picture.
"$render" --seed 3 --frames 5000 --png "$work/show.png" || fail "png run"
[ "$(head -c 8 "$work/show.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "PNG signature"
[ "$(od -An -tu1 -j16 -N8 "$work/show.png" | tr -s ' ')" = " 0 0 2 128 0 0 1 224" ] || fail "PNG size 640x480"

# Bad input: one line on stderr, status 2, and no file left.
bad() {
    local what=$1; shift
    "$render" "$@" > /dev/null 2> "$work/err"
    local status=$?
    [ $status = 2 ] || fail "$what: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] || fail "$what: one line on stderr"
}
bad "unknown option" --bogus
bad "seed out of range" --seed 65536
bad "negative seed" --seed -1
bad "seed not a number" --seed 12x
bad "frames not a number" --frames ten
bad "pattern out of range" --pattern 19
bad "missing value" --frames
bad "unwritable path" --frames 10 --png "$work/no/such/dir/x.png"
bad "unwritable second path" --frames 10 --png "$work/ok.png" --dac "$work/no/x.dac"
[ -e "$work/ok.png" ] && fail "no output is left when another output fails"
bad "unknown video extension" --frames 10 --video "$work/show.avi"
bad "scale 0" --frames 10 --png "$work/big.png" --scale 0
bad "scale 9" --frames 10 --png "$work/big.png" --scale 9
bad "GIF faster than 50 frames a second" --frames 10 --video "$work/show.gif" --fps 60
bad "frames and seconds" --frames 10 --seconds 1 --png "$work/x.png"
bad "gallery with a seed" --gallery "$work/gallery" --seed 3
bad "gallery in an unwritable folder" --gallery "$work/no/such/gallery"
touch "$work/a-file"
bad "gallery where a file is" --gallery "$work/a-file"

# Encoding goes to the ffmpeg program: without it a clear message and status 2, when it fails
# status 1; no video file either way.
mkdir "$work/bin"
PATH="$work/bin" "$render" --seed 1 --frames 10 --video "$work/show.mp4" 2>"$work/err"
status=$?
[ $status = 2 ] || fail "ffmpeg missing: status $status"
[ "$(wc -l < "$work/err")" = 1 ] && grep -q ffmpeg "$work/err" || fail "ffmpeg missing: one line naming ffmpeg"
printf '#!/bin/sh\ncat >/dev/null\necho "no encoder" >&2\nexit 1\n' >"$work/bin/ffmpeg"
chmod +x "$work/bin/ffmpeg"
PATH="$work/bin" "$render" --seed 1 --frames 100000 --video "$work/show.mp4" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "failed encode: status $status"
[ -e "$work/show.mp4" ] && fail "failed encode: no video is left"
ls "$work" | grep -q partial && fail "no temporary file is left"

"$render" --help | grep -q -- '--seed' || fail "--help"
"$render" --version | grep -Eq '^octascope-render [0-9]' || fail "--version"

if [ $failures -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "render_cli: all passed"
