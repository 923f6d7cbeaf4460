#!/usr/bin/env bash
# Builds the program as other platforms see it, and tests each build from this machine:
# 1. portable: the sources as a system other than Linux sees them (the Linux macros undefined,
#    platforms/portable first on the system include path: no Linux advice names, no Linux-only
#    headers), with warnings as errors; the whole test harness of BUILD_DIR (built as usual),
#    the bundled examples among its tests, run against it, told that the program is the
#    portable one;
# 2. each Linux part missing alone (one advice name undefined), with warnings as errors;
# 3. musl: a static build with zig's C++ compiler and its musl C library (platforms/zig.sh), with
#    warnings as errors; the whole test harness run against it natively;
# 4. arm64 with pages of 16 and 64 KiB: cross-built (static, so that qemu needs no C library
#    of arm64) and run under qemu by platforms/qemu_check.py, with each page size. Every
#    architecture of a release (platforms/architectures) is built and tried under qemu by
#    `make release` with its own page size, so it is not built here again.
# The builds go into BUILD_DIR/platforms/ and need no configure step: `c++ src/*.cpp` each, the
# program's sources as BUILD_DIR's program-sources.txt lists them.
# Usage: platforms/platform_check.sh BUILD_DIR REFERENCE_PROGRAM TEST_PROGRAM WARNING...
# (the warning flags of the project's own builds, which CMake passes).
# Needs g++ (or CXX), npm for zig, arm64's cross compiler and qemu's user mode (Debian: npm,
# g++-aarch64-linux-gnu, qemu-user). Without the cross compiler or qemu its step says so, and
# fails under CI (scripts/in_ci.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 reference=$2 harness=$3
shift 3
mkdir -p "$build/platforms"
out=$(cd "$build/platforms" && pwd)
cxx=${CXX:-c++}
mapfile -t program < "$build/program-sources.txt"  # the program's sources
flags=(-std=c++17 -O2 -pthread "$@" -Werror)
not_linux=(-U__linux__ -U__gnu_linux__ -Ulinux -U__linux)

echo "== portable: built as a system other than Linux sees the sources"
rm -f "$out"/chaincount-*  # nothing of an earlier run is tested in place of a failed build
"$cxx" "${flags[@]}" "${not_linux[@]}" -isystem platforms/portable "${program[@]}" -o "$out/chaincount-portable"
CHAINCOUNT_PROGRAM=$out/chaincount-portable CHAINCOUNT_PROGRAM_KIND=portable \
  "$harness" --gtest_brief=1

echo "== each Linux part missing alone"
keep_all=(-DCHAINCOUNT_KEEP_HUGEPAGE -DCHAINCOUNT_KEEP_NOHUGEPAGE -DCHAINCOUNT_KEEP_POPULATE_WRITE)
for missing in HUGEPAGE NOHUGEPAGE POPULATE_WRITE; do
  keep=()
  for k in "${keep_all[@]}"; do [ "$k" = "-DCHAINCOUNT_KEEP_$missing" ] || keep+=("$k"); done
  "$cxx" "${flags[@]}" -isystem platforms/portable "${keep[@]}" "${program[@]}" -o "$out/chaincount-no-$missing"
  "$out/chaincount-no-$missing" < examples/four-cubes.txt | cmp - examples/four-cubes.expected
  echo "without MADV_$missing: built, and answers"
done

status=0
echo "== musl: a static build with zig's C library, run here"
musl() {
  rm -f "$out/chaincount-musl"
  sh platforms/zig.sh "$build" c++ -target "$(uname -m)-linux-musl" -static "${flags[@]}" \
    "${program[@]}" -o "$out/chaincount-musl" || return 1
  CHAINCOUNT_PROGRAM=$out/chaincount-musl CHAINCOUNT_PROGRAM_KIND=musl "$harness" --gtest_brief=1
}
musl || { echo "musl: FAILED"; status=1; }

# Cross-builds the program for one architecture, static, and checks it under qemu's user mode:
# cross ARCH COMPILER QEMU [PAGE_SIZES]
cross() {
  local arch=$1 compiler=$2 qemu=$3 pages=${4:-}
  echo "== $arch under $qemu"
  if ! command -v "$compiler" >/dev/null || ! command -v "$qemu" >/dev/null; then
    echo "$compiler or $qemu not found (Debian: g++-${compiler%-g++}, qemu-user)"
    sh scripts/in_ci.sh && return 1
    return 0
  fi
  # bash ignores set -e inside a function called before ||: each failure returns by itself, and
  # no program of an earlier run is left to be tested in place of one that failed to build.
  rm -f "$out/chaincount-$arch"
  "$compiler" "${flags[@]}" -static "${program[@]}" -o "$out/chaincount-$arch" ||
    { echo "$arch: FAILED, the build failed"; return 1; }
  python3 platforms/qemu_check.py --launcher "$qemu" --program "$out/chaincount-$arch" \
    --reference "$reference" --source . --pages "$pages" --name "$arch" \
    --jobs "${JOBS:-$(sh scripts/jobs.sh)}"
}
# arm64 with 4, 16 and 64 KiB pages.
cross arm64 aarch64-linux-gnu-g++ qemu-aarch64 16384,65536 || status=1
exit $status
