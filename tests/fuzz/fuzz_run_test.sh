#!/bin/sh
# Checks the fuzz runner (scripts/fuzz_run.sh) on two targets that fail on their one seed, 32
# bytes of two alike 16-byte halves: a read past a heap block (AddressSanitizer) and a signed
# overflow (UndefinedBehaviorSanitizer). For each, the runner must exit non-zero, print the
# sanitizer's report from its first line to its SUMMARY with a stack frame (#0), and the
# failing input whole as a C string (all 32 bytes: a repeated line of od must not be folded).
# Everything it writes goes to a folder of its own, removed however the test ends.
# Usage: fuzz_run_test.sh FUZZ_RUN HEAP_OVERFLOW_TARGET SIGNED_OVERFLOW_TARGET
set -u
runner=$1 heap=$2 signed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds"
printf 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' > "$work/seeds/alike-halves"
whole='  "\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78"
  "\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78\x78"'
status=0
# Says that the runner failed the check on the target of the case, and what it printed.
fail() {
  echo "fuzz_run.sh on the $name target: $1; it printed:"
  echo "$said"
  status=1
}
for case in "heap $heap ==[0-9]*==ERROR: AddressSanitizer: heap-buffer-overflow" \
  "signed $signed : runtime error: signed integer overflow"; do
  set -- $case
  name=$1 target=$2
  shift 2
  first=$*
  said=$(CHAINCOUNT_FUZZ_SECONDS=20 sh "$runner" "$name" "$target" "$work/$name" \
    "$work/$name/corpus" "$work/seeds")
  got=$?
  [ "$got" -ne 0 ] || fail "it exited 0"
  report=$(echo "$said" | sed -n "/$first/,/^SUMMARY: /p")
  echo "$report" | grep -q '^SUMMARY: ' || fail "no report from '$first' to its SUMMARY"
  echo "$report" | grep -q '^ *#0 ' || fail "the report has no stack frame #0"
  case $said in
    *"as a C string:
$whole"*) ;;
    *) fail "the failing input is not shown whole as a C string" ;;
  esac
done
[ "$status" -eq 0 ] && echo "fuzz_run.sh: a failing target fails, with its report, stack and input"
exit "$status"
