#!/bin/sh
# The Makefile's steps, in one POSIX shell script, so that any make runs them: GNU make and BSD
# make alike. The Makefile passes its variables in the environment:
#   PRESET      the CMake preset (CMakePresets.json), used unless BUILD is given
#   BUILD       a folder of one's own, with BUILD_TYPE, GENERATOR and CMAKE_FLAGS
#   JOBS        parallel jobs of the build, of CTest and of clang-tidy (empty: the processors
#               this process may use, scripts/jobs.sh)
#   CMAKE_FLAGS options for CMake, split at blanks
# Usage: step.sh configure | build [TARGET] | test | test-without-huge-pages | install | clean
#        | fuzz | windows | release
# Each command is printed before it runs, as make prints a recipe. A configure that the folder
# does not need is skipped without a word, and the fuzz step prints only its line a target.
set -eu
cd "$(dirname "$0")/.."
step=$1
shift
: "${PRESET:=release}" "${BUILD:=}" "${BUILD_TYPE:=Release}" "${GENERATOR:=}" "${CMAKE_FLAGS:=}"
jobs=${JOBS:-$(sh scripts/jobs.sh)}
JOBS=$jobs
export JOBS
# CMake's own make, under any outer make, takes no flags of ours but this one.
MAKEFLAGS=--no-print-directory
export MAKEFLAGS
unset MFLAGS MAKELEVEL 2>/dev/null || true

run() {
  echo "$*"
  "$@"
}

# The folder built: BUILD, or the preset's, as CMakePresets.json states it.
folder() {
  if [ -n "$BUILD" ]; then
    echo "$BUILD"
  else
    cmake -DPRESET="$PRESET" -P scripts/preset_folder.cmake
  fi
}

# Configures the folder, unless it was configured before with the same preset, folder, build
# type, generator, options and presets file: CMake configures such a folder again by itself
# when a CMakeLists.txt changes, and once the cache holds the options, a second configure only
# prints them again. What was asked is kept in the folder's configure-stamp.
configure() {
  dir=$(folder)
  sh scripts/build_folder_check.sh "$dir" || exit 1
  set -- --preset "$PRESET"
  if [ -n "$BUILD" ]; then set -- "$@" -B "$BUILD" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"; fi
  if [ -n "$GENERATOR" ]; then set -- "$@" -G "$GENERATOR"; fi
  # shellcheck disable=SC2086 # CMAKE_FLAGS holds several options
  set -- "$@" $CMAKE_FLAGS
  asked="cmake $* | $(cksum < CMakePresets.json)"
  stamp=$dir/configure-stamp
  if [ -f "$dir/CMakeCache.txt" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$asked" ]; then
    return 0
  fi
  rm -f "$stamp"
  # Exits rather than returns: a caller's `configure && build` is a list where set -e does not
  # act on configure, and a configure that failed must neither write the stamp nor go on.
  run cmake "$@" || exit 1
  echo "$asked" > "$stamp"
}

# Builds the folder, or TARGET in it.
build() {
  if [ -n "$BUILD" ]; then set -- "$BUILD" --config "$BUILD_TYPE" "$@"; else set -- --preset "$PRESET" "$@"; fi
  run cmake --build "$@" -j "$jobs"
}

# Runs the suite through CTest, after WRAPPER... if given.
test_suite() {
  if [ -n "$BUILD" ]; then
    set -- "$@" ctest --test-dir "$BUILD" -C "$BUILD_TYPE" --output-on-failure --no-tests=error
  else
    set -- "$@" ctest --preset "$PRESET"
  fi
  run "$@" -j "$jobs"
}

# Says why the step is skipped, and ends it: with success, or under CI (scripts/in_ci.sh), where
# every step must run, with a failure.
skip() {
  echo "$1"
  if sh scripts/in_ci.sh; then exit 1; fi
  exit 0
}

case $step in
  configure) configure ;;
  build) configure && build ${1:+--target "$1"} ;;
  test) configure && build && test_suite ;;
  test-without-huge-pages) configure && build && test_suite sh platforms/without_huge_pages.sh ;;
  install) configure && build --target chaincount &&
    run cmake --install "$(folder)" --config "$BUILD_TYPE" --prefix "${PREFIX:-/usr/local}" ;;
  clean) run rm -rf "$(folder)" ;;
  fuzz)
    # One line a target. The configure and the build go into a log in the folder, shown only
    # when they fail; in a subshell, since a configure that fails exits rather than returns.
    command -v clang++ >/dev/null || skip "clang++ not found (Debian: clang): fuzzing skipped"
    PRESET=fuzz BUILD=
    dir=$(folder)
    mkdir -p "$dir"
    log=$dir/fuzz-build.log
    if ! (configure && build) > "$log" 2>&1; then
      echo "make fuzz: the fuzz targets could not be built; the build's log, $log:"
      cat "$log"
      exit 1
    fi
    cmake --build --preset fuzz --target fuzz ;;
  windows)
    # The tools first, so that one missing stops the step before anything is built; then the
    # Linux folder's harness, the reference count and the program, then the Windows build (the
    # preset windows, over platforms/mingw-w64.cmake), tested under wine.
    missing=$(bash platforms/windows_check.sh --tools) || skip "$missing"
    configure && build --target chaincount --target chaincount_tests --target reference_count
    linux=$(folder)
    PRESET=windows BUILD=
    configure && build
    run bash platforms/windows_check.sh "$(folder)" "$linux" ;;
  release)
    # scripts/release.sh, into release/ (it names every missing tool first, and fails).
    run bash scripts/release.sh ;;
  *) echo "step.sh: no step '$step'" >&2; exit 2 ;;
esac
