#!/usr/bin/env bash
# The sanitizer build's renderer over many seeds and frames, several runs at a time: half the runs
# are the mixed show of a seed, half force one pattern row at every pick. Prints the frames run and
# any sanitizer report; fails on a report or a failed run.
# Usage: soak.sh path/to/octascope-render [FRAMES [JOBS]]
set -u
render=$(realpath "$1")
total=${2:-1000000000}
jobs=${3:-4}
chunk=25000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=$(((total + chunk - 1) / chunk))
start=$(date +%s)
for k in $(seq 0 $((runs - 1))); do
    frames=$((k == runs - 1 ? total - k * chunk : chunk))
    seed=$(((k * 7919 + 1) % 65536))
    pattern=$((k % 2 == 1 ? k / 2 % 19 : -1))
    echo "$k $seed $frames $pattern"
done | xargs -P "$jobs" -L 1 bash -c '
    work=$1 render=$2 k=$3 seed=$4 frames=$5 pattern=$6
    args=(--seed "$seed" --frames "$frames" --dac "$work/$k.dac")
    [ "$pattern" -ge 0 ] && args+=(--pattern "$pattern")
    "$render" "${args[@]}" 2> "$work/$k.err" || echo "status $?" >> "$work/$k.err"
' run "$work" "$render"
seconds=$(($(date +%s) - start))
reports=$(find "$work" -name '*.err' -size +0 | sort)
if [ -n "$reports" ]; then
    for r in $reports; do echo "== run $(basename "$r" .err):"; head -20 "$r"; done
    echo "soak: $total frames in $runs runs, $jobs at a time, ${seconds} s: $(echo "$reports" | wc -l) runs reported"
    exit 1
fi
echo "soak: $total frames in $runs runs ($(((runs + 1) / 2)) seeds of the mixed show, $((runs / 2)) with one row forced), $jobs at a time, ${seconds} s: no report"
