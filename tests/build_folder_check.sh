#!/bin/sh
# Stops with one line where the build folder BUILD was configured with another CMake generator
# than GENERATOR (when one is given) or another C++ compiler than COMPILER (default: CXX, when
# set), which CMake would refuse or silently ignore. Usage: build_folder_check.sh BUILD GENERATOR [COMPILER]
build=$1 generator=$2 compiler=${3:-${CXX:-}}
cache=$build/CMakeCache.txt
[ -f "$cache" ] || exit 0
cached_generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
if [ -n "$generator" ] && [ "$generator" != "$cached_generator" ]; then
  echo "make: $build was configured for '$cached_generator', not '$generator': run make clean, or give another BUILD=DIR" >&2
  exit 1
fi
cached_compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
if [ -n "$compiler" ] && [ -n "$cached_compiler" ]; then
  wanted=$(command -v "$compiler" 2>/dev/null) || wanted=$compiler
  if [ "$(realpath "$wanted" 2>/dev/null)" != "$(realpath "$cached_compiler" 2>/dev/null)" ]; then
    echo "make: $build was configured with the compiler $cached_compiler, not $compiler: run make clean, or give another BUILD=DIR" >&2
    exit 1
  fi
fi
exit 0
