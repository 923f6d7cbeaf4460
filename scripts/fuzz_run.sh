#!/bin/sh
# Runs one libFuzzer target for CHAINCOUNT_FUZZ_SECONDS (default 60) on its corpus, and prints
# one line: the inputs run, the coverage reached and the outcome. libFuzzer's whole output goes
# to OUT_DIR/NAME.log, and an input that fails to OUT_DIR/crash-* (or leak-*, timeout-*).
# Usage: fuzz_run.sh NAME TARGET OUT_DIR CORPUS SEEDS
name=$1 target=$2 out=$3 corpus=$4 seeds=$5
log=$out/$name.log
mkdir -p "$corpus"
"$target" -max_total_time="${CHAINCOUNT_FUZZ_SECONDS:-60}" -print_final_stats=1 \
  -artifact_prefix="$out/" "$corpus" "$seeds" > "$log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
if [ "$status" -eq 0 ]; then
  echo "$name: ${runs:-?} runs, ${cov:-cov: ?}, no failure (log: $log)"
else
  echo "$name: ${runs:-?} runs, ${cov:-cov: ?}, FAILED with status $status (log: $log)"
  grep -m 1 -e '^==[0-9]*==ERROR' -e 'SUMMARY' -e '^artifact_prefix\|Test unit written' "$log"
fi
exit "$status"
