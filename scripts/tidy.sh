#!/bin/sh
# Static analysis (.clang-tidy) of the program and every helper, the sources that BUILD_DIR's
# sources.txt lists, with the compilation database of BUILD_DIR; the fuzz targets, which are not
# in it, with their own flags. The files with GoogleTest's assertions are left out, as the
# analyser spends most of a minute on each inside GoogleTest's macros (they follow the naming
# convention by hand). JOBS files at a time (default: scripts/jobs.sh). Prints the findings and
# one closing line; clang-tidy's counts of the warnings it generated and suppressed in other code
# (the standard headers) are left in BUILD_DIR/tidy.log. Without clang-tidy it says so, naming
# its package, and fails.
# Usage: tidy.sh BUILD_DIR
set -eu
cd "$(dirname "$0")/.."
build=$1
if ! command -v clang-tidy > /dev/null; then
  echo "clang-tidy not found (Debian: clang-tidy): the sources were not analysed"
  exit 1
fi
log=$build/tidy.log
status=0
sources=$(grep '\.cpp$' "$build/sources.txt")
fuzz=$(echo "$sources" | grep '^tests/fuzz/')
analysed=$(echo "$sources" | grep -v '^tests/fuzz/' |
  xargs grep -L -E '^(TEST|TEST_P)\(|(EXPECT|ASSERT)_[A-Z_]+\(')
# shellcheck disable=SC2086 # $fuzz holds one path a word
{
  echo "$analysed" | xargs -P "${JOBS:-$(sh scripts/jobs.sh)}" -n 1 clang-tidy -p "$build" --quiet &&
    clang-tidy --quiet $fuzz -- -std=c++17 -Isrc -Ireference
} > "$log" 2>&1 || status=1
grep -v -e '^[0-9]* warnings\{0,1\} generated\.$' -e '^Suppressed [0-9]* warnings' \
  -e '^Use -header-filter=' "$log" || true
if [ "$status" -eq 0 ]; then echo "clang-tidy: clean"; else echo "clang-tidy: findings above (all of its output: $log)"; exit 1; fi
