#!/usr/bin/env bash
# octascope-render --flashes: a line a second, then the verdict. Seed 2 flashes above the limit in
# its first twenty seconds, by the regions mostly and in red; its gentle presentation passes. The
# status says which, and no other output is lost to a failing verdict.
source "$(dirname "$0")/render_cli_common.sh"

"$render" --seed 2 --seconds 20 --flashes --png "$work/flashes.png" > "$work/flashes" 2> "$work/err"
status=$?
[ $status = 3 ] || fail "--flashes on seed 2: status $status, not 3"
[ -s "$work/flashes.png" ] || fail "--flashes: the picture beside a failing count is written"
[ "$(grep -c '^[0-9]' "$work/flashes")" = 20 ] || fail "--flashes: one line a second"
grep -Eq '^20( [0-9.]+){4}$' "$work/flashes" || fail "--flashes: the last second's line"
tail -1 "$work/flashes" | grep -q '^verdict: fail; worst second (flashes): general' \
    || fail "--flashes: the verdict says '$(tail -1 "$work/flashes")'"
# The failing seconds, those over three flashes and those of its extended failures, and the remedy.
tail -1 "$work/flashes" | grep -q '; failing seconds: 2-3, 8-20; render with --gentle for a video within the limits$' \
    || fail "--flashes: the verdict's failing seconds: '$(tail -1 "$work/flashes")'"
# Red by regions: more than three flashes in some second.
awk '$1 ~ /^[0-9]+$/ && $5 > 3 { over = 1 } END { exit !over }' "$work/flashes" \
    || fail "--flashes: seed 2's red flashes by regions"

"$render" --seed 2 --seconds 20 --flashes --gentle > "$work/gentle" || fail "--flashes --gentle: status $?"
tail -1 "$work/gentle" | grep -q '^verdict: pass;' || fail "--gentle: '$(tail -1 "$work/gentle")'"
grep -q 'failing seconds\|--gentle' "$work/gentle" && fail "--gentle: a passing verdict lists failures"
awk '$1 ~ /^[0-9]+$/ && ($2 > 1.5 || $3 > 0 || $4 > 1.5 || $5 > 0) { bad = 1 } END { exit bad }' \
    "$work/gentle" || fail "--gentle: a second over three transitions or with a red one"

# At another rate, from another frame: the seconds follow --fps, the last one part of a second.
"$render" --seed 2 --from 40000 --seconds 2.5 --fps 144 --flashes > "$work/flashes144"
[ "$(grep -c '^[0-9]' "$work/flashes144")" = 3 ] || fail "--flashes at 144: a line for the part second"

finish render_cli_flashes
