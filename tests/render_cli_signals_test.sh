#!/usr/bin/env bash
# octascope-render ended by a signal: by that signal, quietly, with no temporary file left and no
# encoder running; a closed pipe on the trace. Usage: render_cli_signals_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

fake_ffmpeg reader 'cat > /dev/null'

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

finish render_cli_signals
