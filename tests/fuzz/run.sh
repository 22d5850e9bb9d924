#!/usr/bin/env bash
# Runs the generator fuzz target for every pattern row, SECONDS each, from the committed seed
# corpus; new inputs go to a folder of the build, never to the corpus. Prints each row's runs and
# fails on the first report (the crashing input is kept in the build folder).
# Usage: run.sh path/to/fuzz_generators SECONDS
set -u
fuzzer=$(realpath "$1")
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$fuzzer")/fuzz-runs
mkdir -p "$out"
total=0
for row in $(seq 0 18); do
    mkdir -p "$out/corpus-$row"
    FUZZ_ROW=$row "$fuzzer" -max_total_time="$seconds" -seed=$((row + 1)) -print_final_stats=1 \
        -artifact_prefix="$out/row-$row-" "$out/corpus-$row" "$here/corpus" > "$out/row-$row.log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/row-$row.log")
    if [ $status -ne 0 ]; then
        echo "row $row: FAILED after ${runs:-?} inputs"
        grep -m 20 -E 'ERROR|runtime error|SUMMARY|outside' "$out/row-$row.log"
        echo "log: $out/row-$row.log"
        exit 1
    fi
    echo "row $row: $runs inputs of 4096 turns, nothing found"
    total=$((total + runs))
done
echo "all 19 rows: $total inputs in ${seconds} s each, nothing found"
