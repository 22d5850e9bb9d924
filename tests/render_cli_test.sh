#!/usr/bin/env bash
# octascope-render from the command line: outputs, the trace format and bad input.
set -u
render=$(realpath "$1")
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

# Without --frames or --seconds a run is 100000 frames.
[ "$("$render" --seed 5 --trace | tail -2 | head -1 | cut -d' ' -f1-2)" = "frame 100000" ] \
    || fail "the default run length"

# Patterns by name: the list is the table's rows in order, and a name runs its row.
"$render" --list-patterns > "$work/patterns" || fail "--list-patterns"
[ "$(wc -l < "$work/patterns")" = 19 ] && [ "$(cut -d' ' -f1 "$work/patterns" | tr '\n' ' ')" = \
    "$(seq -s ' ' 0 18) " ] && ! grep -vEq '^[0-9]+ [a-z]+(-[a-z]+)*$' "$work/patterns" \
    || fail "--list-patterns: $(head -3 "$work/patterns")"
grep -qx '16 square-spiral' "$work/patterns" || fail "row 16 is square-spiral"
while read -r row name; do
    cmp -s <("$render" --seed 2 --frames 3000 --pattern "$row" --screen -) \
        <("$render" --seed 2 --frames 3000 --pattern="$name" --screen -) || fail "--pattern $name"
done < "$work/patterns"

# --from F: the outputs cover frames F+1 to F+N, equal to those of a run of F+N frames; the trace
# numbers its lines as in the whole run.
"$render" --seed 4 --frames 70000 --trace --png "$work/whole.png" > "$work/whole.trace"
for option in --screen --dac --palette; do
    cmp -s <("$render" --seed 4 --frames 70000 $option -) \
        <("$render" --seed 4 --from 50000 --frames 20000 $option -) || fail "--from: $option"
done
"$render" --seed 4 --from 50000 --frames 20000 --png "$work/from.png" || fail "--from: --png"
cmp -s "$work/whole.png" "$work/from.png" || fail "--from: the PNG"
"$render" --seed 4 --from 50000 --seconds 1 --trace > "$work/from.trace" || fail "--from: --trace"
awk '$1 == "rng" || $2 > 50000' "$work/whole.trace" | cmp -s - "$work/from.trace" \
    || fail "--from: the trace is the whole run's from frame 50001"
"$render" --seed 4 --from 70000 --frames 0 --trace | cmp -s - <(tail -1 "$work/whole.trace") \
    || fail "--from: a trace of no frames is the rng line"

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
bad "no output" --seconds 10
grep -qx "octascope-render: nothing to write: give --png, --video, --flashes, --screen, --dac, --palette or --trace (or --gallery)" \
    "$work/err" || fail "no output: says '$(cat "$work/err")'"
while read -r typed hint args; do  # the option as typed, the hint, the command line
    bad "a slip for $hint" $args
    grep -qx -- "octascope-render: unknown option '$typed'; did you mean $hint?" "$work/err" \
        || fail "$args: says '$(cat "$work/err")'"
done << 'SLIPS'
--seeds --seed --seeds 5
--fram --frames --fram 10
--sede --seed --sede=5
-pallete --palette -pallete x
--list-pattern --list-patterns --list-pattern
--vidoe --video --vidoe x.gif
--gal --gallery --gal x
SLIPS
bad "no hint far from every option" --bogus
grep -q "did you mean" "$work/err" && fail "--bogus gets a hint: $(cat "$work/err")"
bad "pattern not a name" --pattern spiral --png "$work/x.png"
bad "from beyond the last frame" --from 18446744073709551614 --frames 1 --png "$work/x.png"
bad "quality for a GIF" --quality 10 --video "$work/x.gif"
bad "quality too high for an MP4" --quality 52 --video "$work/x.mp4"
bad "list with a run" --list-patterns --frames 10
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
bad "flashes and a trace" --frames 10 --flashes --trace
bad "flashes and a picture to standard output" --frames 10 --flashes --png -
bad "gentle for a picture" --frames 10 --gentle --png "$work/x.png"
bad "quality for the flash count" --frames 10 --flashes --quality 20
bad "gentle for the gallery" --gallery "$work/gallery" --gentle
bad "gallery in an unwritable folder" --gallery "$work/no/such/gallery"
touch "$work/a-file"
bad "gallery where a file is" --gallery "$work/a-file"

# The flash count: a line a second, then the verdict. Seed 2 flashes above the limit in its first
# twenty seconds, by the regions mostly and in red; its gentle presentation passes. The status says
# which, and no other output is lost to a failing verdict.
"$render" --seed 2 --seconds 20 --flashes --png "$work/flashes.png" > "$work/flashes" 2> "$work/err"
status=$?
[ $status = 3 ] || fail "--flashes on seed 2: status $status, not 3"
[ -s "$work/flashes.png" ] || fail "--flashes: the picture beside a failing count is written"
[ "$(grep -c '^[0-9]' "$work/flashes")" = 20 ] || fail "--flashes: one line a second"
grep -Eq '^20( [0-9.]+){4}$' "$work/flashes" || fail "--flashes: the last second's line"
tail -1 "$work/flashes" | grep -q '^verdict: fail; worst second (flashes): general' \
    || fail "--flashes: the verdict says '$(tail -1 "$work/flashes")'"
# Red by regions: more than three flashes in some second.
awk '$1 ~ /^[0-9]+$/ && $5 > 3 { over = 1 } END { exit !over }' "$work/flashes" \
    || fail "--flashes: seed 2's red flashes by regions"
"$render" --seed 2 --seconds 20 --flashes --gentle > "$work/gentle" || fail "--flashes --gentle: status $?"
tail -1 "$work/gentle" | grep -q '^verdict: pass;' || fail "--gentle: '$(tail -1 "$work/gentle")'"
awk '$1 ~ /^[0-9]+$/ && ($2 > 1.5 || $3 > 0 || $4 > 1.5 || $5 > 0) { bad = 1 } END { exit bad }' \
    "$work/gentle" || fail "--gentle: a second over three transitions or with a red one"
# At another rate, from another frame: the seconds follow --fps.
"$render" --seed 2 --from 40000 --seconds 2.5 --fps 144 --flashes > "$work/flashes144"
[ "$(grep -c '^[0-9]' "$work/flashes144")" = 3 ] || fail "--flashes at 144: a line for the part second"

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

# Fake encoders: each reads like ffmpeg or fails as one can, and says its pid.
fake_ffmpeg() {  # name, script body
    mkdir -p "$work/fake-$1"
    printf '#!/bin/bash\necho $$ > "%s/fake-%s.pid"\n%s\n' "$work" "$1" "$2" > "$work/fake-$1/ffmpeg"
    chmod +x "$work/fake-$1/ffmpeg"
}
fake_ffmpeg reader 'for a; do echo "$a"; done > "'"$work"'/fake-reader.args"; cat > /dev/null'
fake_ffmpeg early 'exit 3'
fake_ffmpeg killed 'kill -9 $$'
fake_ffmpeg stopped 'kill -STOP $$; cat > /dev/null'
gone() { ! kill -0 "$(cat "$work/fake-$1.pid")" 2> /dev/null; }
# A background job of its own process group, so that it keeps SIGINT as a foreground run has it.
start() { set -m; "$@" & set +m; }
# Waits for a pid for at most 20 seconds (then kills it) and gives its status.
reap() {
    local tries=0
    while kill -0 "$1" 2> /dev/null && [ $tries -lt 200 ]; do sleep 0.1; tries=$((tries + 1)); done
    kill -0 "$1" 2> /dev/null && kill -KILL "$1"
    wait "$1" 2> /dev/null
}
partials() { find "$work" -name '*.partial-*' ! -name 'stalled.*' | grep -q .; }

# A stopped encoder ends the run after 30 seconds; started first, checked last.
PATH="$work/fake-stopped:$PATH" timeout -s KILL 120 "$render" --seed 1 --frames 1000000000 \
    --speed 100 --video "$work/stalled.gif" > /dev/null 2> "$work/stalled.err" &
stalled_pid=$!

# Outputs that exist and are not regular files are written in place: a FIFO (and a link to one),
# a pipe behind /proc/self/fd/1 and process substitution, a socket, and "-". No file replaces them.
"$render" --seed 1 --frames 3000 --dac "$work/ref.dac" --palette "$work/ref.palette" \
    --screen "$work/ref.screen" --png "$work/ref.png" || fail "reference outputs"
mkfifo "$work/fifo"
ln -s fifo "$work/fifo-link"
for option in --dac --palette --screen --png; do
    ref="$work/ref.${option#--}"
    for name in fifo fifo-link; do
        timeout -s KILL 20 cat "$work/fifo" > "$work/from-fifo" &
        reader=$!
        timeout -s KILL 20 "$render" --seed 1 --frames 3000 "$option" "$work/$name" \
            || fail "$option to a $name"
        wait $reader
        cmp -s "$work/from-fifo" "$ref" || fail "$option to a $name: what came through"
        [ -p "$work/fifo" ] || fail "$option to a $name: the FIFO is still a FIFO"
    done
    "$render" --seed 1 --frames 3000 "$option" /proc/self/fd/1 | cmp -s - "$ref" \
        || fail "$option to /proc/self/fd/1 in a pipe"
    "$render" --seed 1 --frames 3000 "$option" - | cmp -s - "$ref" || fail "$option to -"
    "$render" --seed 1 --frames 3000 "$option" >(cat > "$work/from-substitution") \
        || fail "$option to a process substitution"
    sleep 0.2
    cmp -s "$work/from-substitution" "$ref" || fail "$option through a process substitution"
done
python3 - "$render" "$work/ref.dac" << 'PY' || fail "--dac to a socket"
import socket, subprocess, sys
ours, theirs = socket.socketpair()
p = subprocess.Popen([sys.argv[1], "--seed", "1", "--frames", "3000", "--dac", "/proc/self/fd/1"],
                     stdout=theirs)
theirs.close()
data = b"".join(iter(lambda: ours.recv(65536), b""))
sys.exit(p.wait() != 0 or data != open(sys.argv[2], "rb").read())
PY

# A regular file is replaced whole, keeping its mode and (where allowed) its owner; through a
# symbolic link the file it leads to is replaced and the link stays; a name of 255 bytes fits.
printf old > "$work/kept.dac"
chmod 640 "$work/kept.dac"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$work/kept.dac"
owner=$(stat -c %u:%g "$work/kept.dac")
"$render" --seed 1 --frames 3000 --dac "$work/kept.dac" || fail "replacing a file"
cmp -s "$work/kept.dac" "$work/ref.dac" || fail "the replaced file's contents"
[ "$(stat -c %a "$work/kept.dac")" = 640 ] || fail "the replaced file keeps its mode"
[ "$(stat -c %u:%g "$work/kept.dac")" = "$owner" ] || fail "the replaced file keeps its owner"
mkdir "$work/real"
printf old > "$work/real/target.dac"
ln -s real/target.dac "$work/link.dac"
ln -s "$work/real/new.dac" "$work/dangling.dac"
"$render" --seed 1 --frames 3000 --dac "$work/link.dac" --palette "$work/dangling.dac" \
    || fail "outputs through links"
[ -L "$work/link.dac" ] && cmp -s "$work/real/target.dac" "$work/ref.dac" \
    || fail "a link keeps leading to the replaced file"
[ -L "$work/dangling.dac" ] && cmp -s "$work/real/new.dac" "$work/ref.palette" \
    || fail "a dangling link gets its file"
long="$work/$(printf 'a%.0s' $(seq 251)).dac"
"$render" --seed 1 --frames 3000 --dac "$long" && cmp -s "$long" "$work/ref.dac" \
    || fail "a file name of 255 bytes"

# Signals: the run ends by the signal, with no temporary file left and no encoder running.
signalled() {  # what, signal, fake encoder or "", render arguments
    local what=$1 sig=$2 fake=$3; shift 3
    start env PATH="${fake:+$work/fake-$fake:}$PATH" "$render" "$@" > /dev/null 2> "$work/signal.err"
    local pid=$! tries=0
    until partials || [ $tries -ge 1000 ]; do sleep 0.005; tries=$((tries + 1)); done
    kill -s "$sig" $pid
    reap $pid
    local status=$? expected=$((128 + $(kill -l "$sig")))
    [ $status = $expected ] || fail "$what: status $status, not $expected"
    partials && fail "$what: a temporary file is left"
    [ -n "$fake" ] && ! gone "$fake" && fail "$what: the encoder still runs"
    [ -s "$work/signal.err" ] && fail "$what: says $(head -1 "$work/signal.err")"
    rm -rf "$work"/sig.*
}
for sig in INT TERM HUP PIPE; do
    signalled "SIG$sig in a render" $sig "" --seed 1 --frames 1000000000000 --png "$work/sig.png" \
        --dac "$work/sig.dac"
    signalled "SIG$sig in a video" $sig reader --seed 1 --frames 1000000000000 --speed 100 \
        --video "$work/sig.webm"
done 2> /dev/null  # the shell's own word on each job it saw end by a signal
signalled "SIGTERM in a gallery" TERM "" --gallery "$work/sig.gallery"
timeout -s KILL 60 "$render" --seed 1 --frames 1000000000 --trace 2> "$work/err" | head -1 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" = 141 ] && [ ! -s "$work/err" ] || fail "--trace | head -1: status $status, quietly"
PATH="$work/fake-reader:$PATH" timeout -s KILL 60 "$render" --seed 1 --frames 1000000000 \
    --speed 100 --trace --video "$work/piped.gif" 2> "$work/err" | head -1 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" = 141 ] || fail "--trace --video | head -1: status $status"
partials && fail "--trace --video | head -1: a temporary file is left"
gone reader || fail "--trace --video | head -1: the encoder still runs"

# A failed write, to standard output or a file, is one line naming it and status 1.
failed_write() {  # what, reason, render arguments (standard output is /dev/full)
    local what=$1 reason=$2; shift 2
    "$@" > /dev/full 2> "$work/err"
    local status=$?
    [ $status = 1 ] || fail "$what: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] && grep -q "$reason" "$work/err" \
        || fail "$what: says '$(cat "$work/err")'"
}
failed_write "--trace to a full disk" "standard output: No space left on device" \
    "$render" --seed 1 --frames 100000 --trace
failed_write "--help to a full disk" "standard output: No space left on device" "$render" --help
failed_write "--png - to a full disk" "standard output: No space left on device" \
    "$render" --seed 1 --frames 10 --png -
failed_write "--png in place to a full disk" "/proc/self/fd/1: No space left on device" \
    "$render" --seed 1 --frames 10 --png /proc/self/fd/1
failed_write "--dac in place to a full disk" "/proc/self/fd/1: No space left on device" \
    "$render" --seed 1 --frames 10 --dac /proc/self/fd/1
failed_write "the gallery's list to a full disk" "standard output: No space left on device" \
    "$render" --gallery "$work/full-gallery"
# A small file system of its own, where root may mount one: a trace cut short by a full disk.
mkdir "$work/small"
if mount -t tmpfs -o size=64k tmpfs "$work/small" 2> /dev/null; then
    "$render" --seed 1 --frames 100000 --trace > "$work/small/trace" 2> "$work/err"
    status=$?
    [ $status = 1 ] && grep -q "No space left on device" "$work/err" \
        || fail "a trace on a full file system: status $status"
    rm -f "$work/small/trace"
    "$render" --seed 1 --frames 10 --scale 8 --png "$work/small/big.png" 2> "$work/err"
    status=$?
    [ $status = 1 ] && [ "$(grep -o "$work/small/big.png" "$work/err" | wc -l)" = 1 ] \
        && grep -q "No space left on device" "$work/err" \
        || fail "a PNG on a full file system: status $status, '$(cat "$work/err")'"
    ls "$work/small" | grep -q . && fail "a PNG on a full file system: a file is left"
    umount "$work/small"
fi

# Names refused in the first check, before any frame: each message names the file once.
early() {  # what, the name the message gives, render arguments
    local what=$1 name=$2; shift 2
    timeout -s KILL 20 "$render" --seed 1 --frames 1000000000000 "$@" > /dev/null 2> "$work/err"
    local status=$?
    [ $status = 2 ] || fail "$what: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] || fail "$what: one line on stderr"
    [ "$(grep -oF -- "$name" "$work/err" | wc -l)" = 1 ] || fail "$what: says '$(cat "$work/err")'"
    partials && fail "$what: a temporary file is left"
}
mkdir "$work/d"
early "a folder as --png" "$work/d" --png "$work/d"
early "a folder as --video" "$work/d.gif" --video "$work/d.gif/"
mkdir "$work/d.gif"
early "a folder named as a video" "$work/d.gif" --video "$work/d.gif"
early "a trailing slash" "$work/x.png/" --png "$work/x.png/"
early "a video in a missing folder" "$work/no/x.gif" --video "$work/no/x.gif"
early "--png and --video one file" "$work/v.gif" --png "$work/v.gif" --video "$work/v.gif"
early "--png and --screen one file" "$work/s" --png "$work/s" --screen "$work/s"
early "one file spelt two ways" "$work/d/../s" --dac "$work/s" --palette "$work/d/../s"
early "one file through a link" "$work/link.dac" --dac "$work/real/target.dac" \
    --palette "$work/link.dac"
early "two outputs to -" "'-'" --dac - --palette -
early "- and standard output by name" "/proc/self/fd/1" --dac - --palette /proc/self/fd/1
early "--trace and - together" "'-'" --trace --png -
early "--trace and standard output by name" "/proc/self/fd/1" --trace --dac /proc/self/fd/1
early "an MP4 cannot stream" "/proc/self/fd/1" --video /proc/self/fd/1.mp4
[ -e "$work/s" ] || [ -e "$work/v.gif" ] && fail "a refused run made a file"

# ffmpeg gets the temporary file as a file: URL on an absolute name, whatever the name.
(cd "$work" && PATH="$work/fake-reader:$PATH" "$render" --seed 1 --frames 0 --video pipe:1.gif) \
    2> "$work/err"
last=$(tail -1 "$work/fake-reader.args")
case $last in "file:$work/pipe:1.gif.partial-"*) ;; *) fail "ffmpeg's output name: $last" ;; esac

# Encoders that end early, and the one that stopped: one line with the cause, status 1, no file.
encoder_failed() {  # what, fake, expected text
    PATH="$work/fake-$2:$PATH" timeout -s KILL 60 "$render" --seed 1 --frames 100000 --speed 100 \
        --video "$work/failed.webm" 2> "$work/err"
    local status=$?
    [ $status = 1 ] || fail "$1: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] && grep -q "$3" "$work/err" || fail "$1: says '$(cat "$work/err")'"
    [ -e "$work/failed.webm" ] && fail "$1: a video is left"
}
encoder_failed "an encoder that exits" early "failed.webm: ffmpeg ended early with status 3$"
encoder_failed "an encoder that is killed" killed "ffmpeg ended early, ended by signal 9 (Killed)$"
wait $stalled_pid
status=$?
[ $status = 1 ] || fail "a stopped encoder: status $status"
grep -q "stalled.gif: ffmpeg took no frame for 30 seconds" "$work/stalled.err" \
    || fail "a stopped encoder: says '$(cat "$work/stalled.err")'"
gone stopped || fail "a stopped encoder is left running"
ls "$work" | grep -q '^stalled.*partial' && fail "a stopped encoder: a temporary file is left"

# The progress line on a real terminal: first within a second, then at least once a second, the
# rate in the unit that fits (millions of frames a second drawing, thousands while a slow encoder
# takes the video), the time left as hours or a dash; then SIGINT ends the run.
mkdir -p "$work/slow-encoder"
cat > "$work/slow-encoder/ffmpeg" << 'SLOW'
#!/usr/bin/env python3
# Takes a 640x480 frame every hundredth of a second.
import sys, time
while sys.stdin.buffer.read(640 * 480 * 3):
    time.sleep(0.01)
SLOW
chmod +x "$work/slow-encoder/ffmpeg"
PATH="$work/slow-encoder:$PATH" python3 - "$render" "$work" << 'PY' || fail "the progress line"
import os, pty, re, select, signal, subprocess, sys, time
render, work = sys.argv[1:]
ok = True
cases = (
    (["--frames", "18446744073709551614", "--png", work + "/pty.png"], "render",
     "18446744073709551614", r"[\d.]+[MG]", "\u2014"),
    (["--frames", "4000000000000", "--png", work + "/pty.png"], "render", "4000000000000",
     r"[\d.]+[MG]", r"\d+:\d\d:\d\d"),
    (["--seconds", "3600", "--video", work + "/pty.webm"], "video", "72000000", r"[\d.]+k",
     r"\d+:\d\d(:\d\d)?"),
)
for args, what, total, rate, left in cases:
    master, slave = pty.openpty()
    start = time.time()
    p = subprocess.Popen([render, "--seed", "1"] + args, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    text, times, end = b"", [], start + 3.5
    while time.time() < end:
        if select.select([master], [], [], 0.02)[0]:
            chunk = os.read(master, 4096)
            times += [time.time() - start] * chunk.count(b"\r")
            text += chunk
    p.send_signal(signal.SIGINT)
    status = p.wait()
    os.close(master)
    lines = [l for l in text.decode().split("\r") if "frames/s" in l]
    pattern = r"%s: \d+ of %s frames \(\d+%%\), %s frames/s, %s left\x1b\[K" % (
        what, total, rate, left)
    gaps = [b - a for a, b in zip(times, times[1:])]
    if (not lines or not all(re.fullmatch(pattern, l) for l in lines) or status != -signal.SIGINT
            or times[0] > 1.0 or max(gaps, default=9) > 1.0 or len(lines) < 4):
        print("progress of", args, ":", lines[-1:] if lines else text, status, times[:3], gaps[:3])
        ok = False
sys.exit(not ok or any(".partial-" in n for n in os.listdir(work)))
PY

# Closed standard streams: no output file takes their numbers. With output closed, what would go
# there is refused; a picture alone is written whole.
rm -f "$work"/closed*
"$render" --seed 1 --frames 10 --trace --png "$work/closed1.png" >&- 2>/dev/null
[ $? -eq 2 ] && [ ! -e "$work/closed1.png" ] || fail "a trace to a closed standard output"
"$render" --seed 1 --frames 10 --png "$work/closed2.png" 2>&- || fail "a picture with stderr closed"
"$render" --seed 1 --frames 10 --png "$work/closed3.png" <&- >&- 2>&- || fail "all three closed"
for f in closed2.png closed3.png; do
    [ "$(head -c 8 "$work/$f" | od -An -c | tr -d ' ')" = '211PNG\r\n032\n' ] || fail "$f is not a PNG"
done

# An option given twice is refused, whatever the spelling of its value.
for args in "--png a.png --png b.png" "--seed 1 --seed=2" "--trace --trace"; do
    (cd "$work" && "$render" --frames 1 $args >/dev/null 2>"$work/err"); status=$?
    [ $status -eq 2 ] && grep -q "is given twice" "$work/err" || fail "$args: status $status"
done
[ ! -e "$work/a.png" ] && [ ! -e "$work/b.png" ] || fail "a refused run wrote a picture"

"$render" --help | grep -q -- '--seed' || fail "--help"
"$render" --version | grep -Eq '^octascope-render [0-9]' || fail "--version"

if [ $failures -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "render_cli: all passed"
