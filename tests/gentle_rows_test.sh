#!/usr/bin/env bash
# The gentle presentation of every pattern row forced, and of the show as it mixes them, for a
# minute at 60 and at 144 presents a second: each passes the flash count by both methods, with no
# second over three transitions and no red transition at all.
set -u
render=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one() {  # row (or "mixed"), rate
    local args=(--seed 11 --seconds 60 --fps "$2" --gentle --flashes)
    [ "$1" = mixed ] || args+=(--pattern "$1")
    if ! "$render" "${args[@]}" > "$work/$1-$2" 2> "$work/$1-$2.err"; then
        echo "FAIL: row $1 at $2 Hz: status $?: $(tail -1 "$work/$1-$2")"
        return 1
    fi
    awk '$1 ~ /^[0-9]+$/ && ($2 > 1.5 || $3 > 0 || $4 > 1.5 || $5 > 0) { bad = 1 } END { exit bad }' \
        "$work/$1-$2" || { echo "FAIL: row $1 at $2 Hz: a second over three transitions"; return 1; }
}
export -f one
export render work
for rate in 60 144; do
    for row in $(seq 0 18) mixed; do echo "$row $rate"; done
done | xargs -P 4 -L 1 bash -c 'one "$0" "$1"'
status=$?
[ $status = 0 ] || { echo "gentle_rows: failures"; exit 1; }
echo "gentle_rows: all passed"
