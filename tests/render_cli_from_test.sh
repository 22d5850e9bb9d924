#!/usr/bin/env bash
# octascope-render --from F: the outputs cover frames F+1 to F+N, as in a run of F+N frames.
# Usage: render_cli_from_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

"$render" --seed 4 --frames 70000 --trace --png "$work/whole.png" > "$work/whole.trace"
for option in --screen --dac --palette; do
    cmp -s <("$render" --seed 4 --frames 70000 $option -) \
        <("$render" --seed 4 --from 50000 --frames 20000 $option -) || fail "--from: $option"
done
"$render" --seed 4 --from 50000 --frames 20000 --png "$work/from.png" || fail "--from: --png"
cmp -s "$work/whole.png" "$work/from.png" || fail "--from: the PNG"
"$render" --seed 4 --from 50000 --seconds 1 --trace > "$work/from.trace" || fail "--from: --trace"
awk 'NR == 1 || $1 == "rng" || $2 > 50000' "$work/whole.trace" | cmp -s - "$work/from.trace" \
    || fail "--from: the trace is the header, then the whole run's from frame 50001"
"$render" --seed 4 --from 70000 --frames 0 --trace \
    | cmp -s - <(head -1 "$work/whole.trace"; tail -1 "$work/whole.trace") \
    || fail "--from: a trace of no frames is the header and the rng line"


finish render_cli_from
