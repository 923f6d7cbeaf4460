#!/usr/bin/env bash
# Compiles the sources as macOS sees them, for x86-64 and arm64, with warnings as errors: every
# source that BUILD_DIR's sources.txt lists (the program, the independent counts, the test
# harness, the benchmark's helpers and the fuzz targets), each file to an object (compile only:
# nothing is linked or run). The compiler is zig's C++ compiler (clang 16 with libc++ and the
# macOS 11 SDK's headers), from the npm registry, run through platforms/zig.sh. GoogleTest's
# headers come from the host's package, through a folder that holds only gtest/, so that no
# other header of the host's comes in.
# Usage: platforms/macos_check.sh BUILD_DIR WARNING... (the warning flags of the project's builds).
# Needs npm (Debian: npm) and GoogleTest's headers (Debian: libgtest-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
sh platforms/zig.sh "$build" version >/dev/null  # installed once, before the parallel compiles
dir=$(mkdir -p "$build/macos" && cd "$build/macos" && pwd)
gtest=$(echo '#include <gtest/gtest.h>' | c++ -xc++ -E -M - 2>/dev/null | tr ' ' '\n' |
  sed -n 's|/gtest/gtest\.h$||p' | head -1)
[ -n "$gtest" ] || { echo "GoogleTest's headers not found (Debian: libgtest-dev)"; exit 1; }
mkdir -p "$dir/include"
ln -sfn "$gtest/gtest" "$dir/include/gtest"
flags=(-std=c++17 -pthread "$@" -Werror -Isrc -Itests -Ireference -isystem "$dir/include" -DCHAINCOUNT_PATH='"chaincount"'
       -DFIXTURES='"tests/fixtures"')
jobs=${JOBS:-$(sh scripts/jobs.sh)}
mapfile -t files < <(grep '\.cpp$' "$build/sources.txt")  # every source of the project
status=0
for target in x86_64-macos aarch64-macos; do
  mkdir -p "$dir/$target"
  rm -f "$dir/$target/failed"
  for file in "${files[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    { sh platforms/zig.sh "$build" c++ -target "$target" "${flags[@]}" -c "$file" -o "$dir/$target/$(basename "$file").o" ||
        echo "$file" >> "$dir/$target/failed"; } &
  done
  wait
  if [ ! -e "$dir/$target/failed" ]; then
    echo "$target: ${#files[@]} files compiled against the macOS headers"
  else
    echo "$target: FAILED"
    status=1
  fi
done
exit $status
