#!/bin/sh
# Static analysis (.clang-tidy) of the program and every helper, with the compilation database of
# BUILD_DIR; the fuzz targets, which are not in it, with their own flags. The GoogleTest files are
# left out, as the analyser spends most of a minute on each inside GoogleTest's macros (they
# follow the naming convention by hand). Usage: tidy.sh BUILD_DIR
set -eu
cd "$(dirname "$0")/.."
build=$1
printf '%s\n' src/*.cpp tests/reference.cpp tests/chains.cpp tests/reference_main.cpp \
  tests/run.cpp tests/system.cpp tests/modulus_search.cpp bench/*.cpp |
  xargs -P "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)" -n 1 clang-tidy -p "$build" --quiet
clang-tidy --quiet tests/fuzz/*.cpp -- -std=c++17 -Isrc -Itests
echo "clang-tidy: clean"
