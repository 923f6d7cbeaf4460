#!/bin/sh
# A step whose tool is missing says so in one line naming its Debian package, before it builds
# anything, and ends: with success, or under CI (CI=true, CI=1, as CI systems set it), where
# every step must run, with a failure; CI empty or false is not CI.
# Tried on the Windows step with a PATH of the shell's own tools only, which has no mingw-w64
# (nor cmake, so a step that went on to build would fail in another way).
# Usage: step_skip_test.sh SOURCE_DIR
set -eu
source_dir=$1
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
for tool in sh bash dirname cat sed head; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
status=0
for ci in true 1 "" false; do
  expected=1
  case $ci in "" | false) expected=0 ;; esac
  said=$(cd "$source_dir" && PATH=$tools CI=$ci JOBS=1 sh scripts/step.sh windows 2>&1) && got=0 ||
    got=$?
  if [ "$got" != "$expected" ]; then
    echo "CI=$ci: status $got, expected $expected; it said: $said"
    status=1
  fi
  case $said in
    "x86_64-w64-mingw32-g++-posix not found (Debian: g++-mingw-w64-x86-64-posix): "*) ;;
    *) echo "CI=$ci: expected one line naming mingw-w64's package; it said: $said"; status=1 ;;
  esac
done
[ "$status" -eq 0 ] && echo "the Windows step without mingw-w64: one line, and status 1 under CI=true and CI=1 only"
exit "$status"
