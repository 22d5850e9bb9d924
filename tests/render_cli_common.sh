# What the renderer's command-line tests share, sourced by them: the renderer ($render, from the
# first argument), a temporary folder ($work), the failure count, the check of a refused command
# line, stand-in encoders and the waits on runs in the background.
set -u
render=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Bad input: one line on stderr ($work/err), status 2.
bad() {
    local what=$1; shift
    "$render" "$@" > /dev/null 2> "$work/err"
    local status=$?
    [ $status = 2 ] || fail "$what: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] || fail "$what: one line on stderr"
}

# Fake encoders: each reads like ffmpeg or fails as one can, and says its pid.
fake_ffmpeg() {  # name, script body
    mkdir -p "$work/fake-$1"
    printf '#!/bin/bash\necho $$ > "%s/fake-%s.pid"\n%s\n' "$work" "$1" "$2" > "$work/fake-$1/ffmpeg"
    chmod +x "$work/fake-$1/ffmpeg"
}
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

# The end of a test: its failures counted, or its name and "all passed".
finish() {
    if [ $failures -ne 0 ]; then
        echo "$failures failed"
        exit 1
    fi
    echo "$1: all passed"
}
