#!/bin/sh
# Runs one libFuzzer target for CHAINCOUNT_FUZZ_SECONDS (default 60) on its corpus, with the
# target's own libFuzzer flags if any, and prints one line: the inputs run, the coverage reached
# and the outcome. libFuzzer's whole output goes to OUT_DIR/NAME.log, and an input that fails to
# OUT_DIR/crash-* (or leak-*, timeout-*, oom-*). On a failure it also prints the sanitizer's or
# libFuzzer's report and the failing input as a C string, so that both outlive a build folder
# that is thrown away, and the input can be pasted into a test.
# Usage: fuzz_run.sh NAME TARGET OUT_DIR CORPUS SEEDS [FLAG...]
name=$1 target=$2 out=$3 corpus=$4 seeds=$5
shift 5
log=$out/$name.log
mkdir -p "$corpus"
# UndefinedBehaviorSanitizer's report with its stack, as AddressSanitizer's has one.
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} "$target" \
  -max_total_time="${CHAINCOUNT_FUZZ_SECONDS:-60}" -print_final_stats=1 -artifact_prefix="$out/" \
  "$@" "$corpus" "$seeds" > "$log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
if [ "$status" -eq 0 ]; then
  echo "$name: ${runs:-?} runs, ${cov:-cov: ?}, no failure (log: $log)"
  exit 0
fi
echo "$name: ${runs:-?} runs, ${cov:-cov: ?}, FAILED with status $status (log: $log)"
# The report: from the first line of the sanitizer's or libFuzzer's error to its SUMMARY line.
sed -n '/^==[0-9]*== *ERROR\|: runtime error: \|^ERROR: libFuzzer/,/^SUMMARY: /p' "$log"
artifact=$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | tail -n 1)
if [ -n "$artifact" ] && [ -f "$artifact" ]; then
  bytes=$(wc -c < "$artifact" | tr -d ' ')
  echo "the failing input, $artifact ($bytes bytes), as a C string:"
  od -An -v -tx1 "$artifact" | tr -s ' \n' '  ' | sed 's/ \([0-9a-f][0-9a-f]\)/\\x\1/g; s/ //g' |
    fold -w 64 | sed 's/.*/  "&"/'
  echo
fi
exit "$status"
