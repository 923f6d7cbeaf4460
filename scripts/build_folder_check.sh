#!/bin/sh
# Stops with one line where the build folder BUILD was configured with another C++ compiler than
# CXX (when set), which CMake would otherwise ignore silently: a folder keeps the compiler it was
# first configured with. (A changed generator CMake refuses by itself.)
# Usage: build_folder_check.sh BUILD
build=$1 compiler=${CXX:-}
cache=$build/CMakeCache.txt
[ -f "$cache" ] && [ -n "$compiler" ] || exit 0
cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
[ -n "$cached" ] || exit 0
wanted=$(command -v "$compiler" 2>/dev/null) || wanted=$compiler
if [ "$(realpath "$wanted" 2>/dev/null)" != "$(realpath "$cached" 2>/dev/null)" ]; then
  echo "make: $build was configured with the compiler $cached, not $compiler: run make clean, or give another BUILD=DIR" >&2
  exit 1
fi
exit 0
