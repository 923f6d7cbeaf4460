#!/usr/bin/env bash
# Tests the Windows build under wine (Debian's wine64), with its prefix inside WINDOWS_BUILD_DIR,
# no display, wine's own errors on and its other messages off, and the address space of each run
# laid out without randomization; the wineserver that this starts is stopped when it ends, however
# it ends. In order:
# 1. the hardening read back from chaincount.exe (tests/hardening_test.sh);
# 2. the tests that run in one process, as a Windows program (chaincount_unit_tests.exe, whose
#    files tests/CMakeLists.txt lists);
# 3. --help and --version byte for byte as the Linux program prints them, and the examples
#    through HACKING's one-line build, made with the same compiler;
# 4. the whole test harness of LINUX_BUILD_DIR run against chaincount.exe through wine, told that
#    the program is a Windows one (the bundled examples among its tests): the tests of what
#    only Linux gives skip, naming it;
# 5. platforms/qemu_check.py with wine as the launcher: the examples, small chains against the
#    naive enumeration, and chains up to 1099 cubes (the deepest count among them) and random
#    ones with m over 32 bits against the bottom-up count.
# A step that fails says how: a program's status, the first bytes where an output differs from
# what was expected (a CR shown as \r), a test suite's failing tests by name and their count.
# With PROGRAM, only that program, another build of chaincount.exe (a release's): --help and
# --version as in 3, and the tests of the harness that FILTER picks (a GoogleTest filter).
# Usage: platforms/windows_check.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [PROGRAM FILTER]
#        platforms/windows_check.sh --tools [CONSEQUENCE]   (checks for the tools alone, each
#          missing one said with CONSEQUENCE; scripts/step.sh runs it before building anything)
# Needs mingw-w64 (Debian: g++-mingw-w64-x86-64-posix), wine64 (Debian: wine64) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
# Prints one line for each tool that is missing, with its Debian package and CONSEQUENCE, and
# fails if any is; or prints nothing.
missing_tools() {
  local consequence=${1:-the Windows build was skipped} missing=0
  for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix; do
    command -v "$tool" >/dev/null ||
      { echo "$tool not found (Debian: g++-mingw-w64-x86-64-posix): $consequence"; missing=1; }
  done
  if [ ! -x "$wine64" ] || [ ! -x "$wineserver" ]; then
    echo "wine64 not found (Debian: wine64): $consequence"
    missing=1
  fi
  return "$missing"
}
if [ "${1:-}" = --tools ]; then
  missing_tools "${2:-}"
  exit
fi
missing_tools || exit 1
windows=$(cd "$1" && pwd) linux=$(cd "$2" && pwd)
exe=${3:-$windows/chaincount.exe}
# Debian's wine64 has no preloader to reserve the Windows addresses before Linux lays out the
# process. Its loader is a fixed-address program at 0x7d000000, and the kernel starts its heap at
# a random page up to 1 GiB above it. Now and then (3 runs of 23000 here) that heap covers
# 0x7ffe0000, where wine must map the shared user data, and wine exits with status 1 ("failed to
# map the shared user data"). Without randomization the heap starts right after the loader,
# 47 MiB below that address. Each run is bounded (5 minutes, against a few seconds), so that a
# run that wine hangs fails with its words instead of holding the check; in the caller's process
# group (--foreground), since the harness gives some runs a terminal, which a process group of
# timeout's own would be stopped at.
wine=(timeout --foreground --kill-after=10 300 setarch "$(uname -m)" -R "$wine64")
# Wine's errors stay on, on the program's standard error, so that a run that wine fails says why.
export WINEPREFIX=$windows/wine-prefix WINEDEBUG=-all,err+all
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
# The server's socket goes in a folder wine-XXXXXX under TMPDIR, which it leaves behind: here a
# temporary folder of this check's own, removed at the end (not the build folder, whose path can
# be longer than a socket's path may be).
wine_tmp=$(mktemp -d)
trap 'rm -rf "$wine_tmp"' EXIT
export TMPDIR=$wine_tmp
# One server for every run below, instead of one each. It fails, silently, where a server runs
# for the prefix already, which this leaves alone.
"$wineserver" -p || {
  echo "no wineserver could be started for $WINEPREFIX; if one runs there, stop it with"
  echo "WINEPREFIX=$WINEPREFIX $wineserver -k"
  exit 1
}
trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; rm -rf "$wine_tmp"' EXIT
trap 'exit 130' INT TERM
# The first run makes the prefix, with wine's own messages, which go to a log.
"${wine[@]}" "$exe" --version > /dev/null 2> "$windows/wine-prefix.log" ||
  { echo "wine could not run $exe (its messages: $windows/wine-prefix.log)"; exit 1; }

# What the runs below print, kept until the next run; the folder goes with the build folder.
out=$windows/check
mkdir -p "$out"

# Runs COMMAND... and checks that it exits 0 and prints exactly the bytes of EXPECTED; otherwise
# says which (WHAT names the run), and where the bytes first differ, with the bytes from there
# as od -c shows them.
expect_output() {
  local what=$1 expected=$2 status=0 at
  shift 2
  "$@" > "$out/got" 2> "$out/got-err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$what: status $status; its standard error:"
    cat "$out/got-err"
    return 1
  fi
  local said
  said=$(cmp "$out/got" "$expected" 2>&1) && return 0
  # "differ: byte N" names the first byte that differs; "EOF on FILE after byte N", the last
  # one that the shorter output has.
  at=$(echo "$said" | sed -n -e 's/.* differ: byte \([0-9]*\),.*/\1/p' \
    -e 's/.*EOF on .* after byte \([0-9]*\).*/\1/p' | head -n 1)
  case $said in *EOF*) at=$((at + 1)) ;; esac
  echo "$what: the output differs from $expected at byte $at; from there:"
  echo "  got:      $(od -An -c -j $((at - 1)) -N 16 "$out/got" | tr -s ' ' | head -n 1)"
  echo "  expected: $(od -An -c -j $((at - 1)) -N 16 "$expected" | tr -s ' ' | head -n 1)"
  return 1
}

# Runs the GoogleTest program COMMAND... with its output in the log NAME.log: on success prints
# its closing line, on a failure the failing tests, their count and the log's path.
suite() {
  local log=$out/$1.log
  shift
  # Bounded as a whole too (15 minutes, against about one).
  if timeout --kill-after=10 900 "$@" --gtest_brief=1 > "$log" 2>&1; then
    grep -E '^\[  PASSED  \]' "$log" || true
    return 0
  fi
  local failed
  failed=$(sed -n 's/^\[  FAILED  \] \([^ ]*\.[^ ]*\).*/\1/p' "$log" | sort -u)
  echo "$(echo "$failed" | grep -c .) failed (the whole output: $log):"
  echo "$failed"
  return 1
}

# --help and --version as the Linux program prints them, through PROGRAM. (The bundled examples
# are the harness's test Examples.*.)
usage_as_on_linux() {
  for option in --help --version; do
    "$linux/chaincount" "$option" > "$out/linux$option"
    expect_output "$1 $option" "$out/linux$option" "${wine[@]}" "$1" "$option"
  done
}

if [ $# -ge 3 ]; then
  usage_as_on_linux "$exe"
  CHAINCOUNT_PROGRAM=$exe CHAINCOUNT_LAUNCHER="${wine[*]}" CHAINCOUNT_PROGRAM_KIND=windows \
    suite release-harness "$linux/tests/chaincount_tests" --gtest_filter="$4"
  echo "--help and --version as on Linux; the harness's tests of $4 passed"
  exit 0
fi

echo "== the hardening of chaincount.exe"
sh tests/hardening_test.sh "$exe" 1 1 1

echo "== the tests that run in one process, as a Windows program"
suite unit-tests "${wine[@]}" "$windows/tests/chaincount_unit_tests.exe"

echo "== the usage text and the version; the one-line build"
usage_as_on_linux "$exe"
mapfile -t program < "$linux/program-sources.txt"  # the program's sources
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -pthread "${program[@]}" \
  -o "$windows/chaincount-one-line.exe"
for example in examples/*.txt; do
  expect_output "the one-line build's chaincount.exe < $example" "${example%.txt}.expected" \
    "${wine[@]}" "$windows/chaincount-one-line.exe" < "$example"
done
echo "--help and --version: as on Linux; the one-line build: the examples right"

echo "== the test harness against chaincount.exe under wine"
CHAINCOUNT_PROGRAM=$exe CHAINCOUNT_LAUNCHER="${wine[*]}" CHAINCOUNT_PROGRAM_KIND=windows \
  suite harness "$linux/tests/chaincount_tests"

echo "== chains against the independent counts, under wine"
python3 platforms/qemu_check.py --launcher "${wine[*]}" --program "$exe" \
  --reference "$linux/reference/reference_count" --source . --name windows \
  --jobs "${JOBS:-$(sh scripts/jobs.sh)}"
