#!/usr/bin/env bash
# octascope-render and its encoder: ffmpeg missing, failing, ending early, killed or stopped:
# one line with the cause, the status, and no video or temporary file left.
# Usage: render_cli_encoder_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

fake_ffmpeg early 'exit 3'
fake_ffmpeg killed 'kill -9 $$'
fake_ffmpeg stopped 'kill -STOP $$; cat > /dev/null'
# A stopped encoder ends the run after 30 seconds; started first, checked last.
PATH="$work/fake-stopped:$PATH" timeout -s KILL 120 "$render" --seed 1 --frames 1000000000 \
    --speed 100 --video "$work/stalled.gif" > /dev/null 2> "$work/stalled.err" &
stalled_pid=$!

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
partials && fail "failed encode: no temporary file is left"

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

finish render_cli_encoder
