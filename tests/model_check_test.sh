#!/usr/bin/env bash
# octascope-render against the plain model of the show in tests/model, frame by frame and byte by
# byte: the trace, the screen, the palette and the colour registers, for mixed shows of several
# seeds and for every pattern row forced. Usage: model_check_test.sh path/to/octascope-render
set -u
render=$1
model=$(dirname "$0")/model/show_model.py
source "$(dirname "$0")/require_tools.sh"
require_tools python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# compare SEED FRAMES [--pattern R]
compare() {
    local seed=$1 frames=$2; shift 2
    python3 "$model" "$seed" "$frames" "$@" --trace "$work/m.trace" --screen "$work/m.screen" \
        --dac "$work/m.dac" --palette "$work/m.palette"
    "$render" --seed "$seed" --frames "$frames" "$@" --trace --screen "$work/r.screen" \
        --dac "$work/r.dac" --palette "$work/r.palette" > "$work/r.trace"
    local what
    for what in trace screen dac palette; do
        if ! cmp -s "$work/m.$what" "$work/r.$what"; then
            echo "FAIL: seed $seed, $frames frames $*: the $what differs"
            [ $what = trace ] && diff "$work/m.trace" "$work/r.trace" | head -4
            failures=$((failures + 1))
        fi
    done
}

for seed in 1 2 40000; do compare $seed 400000; done
for row in $(seq 0 18); do compare 9 60000 --pattern "$row"; done

[ $failures -eq 0 ] || exit 1
echo "model check: all the same"
