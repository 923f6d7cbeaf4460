#!/bin/sh
# Installs the built program into a temporary prefix and checks what a user gets there: a
# program that answers the bundled example, and a man page that renders without warnings, fits
# 80 columns and names the program's own version.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/chaincount
page=$prefix/share/man/man1/chaincount.1

answer=$("$program" < "$source/examples/two-cubes.txt")
expected=$(cat "$source/examples/two-cubes.expected")
[ "$answer" = "$expected" ] || { echo "installed program printed '$answer', expected '$expected'"; exit 1; }

version=$("$program" --version)
grep -q "^\.TH CHAINCOUNT 1 .*\"$version\"" "$page" ||
  { echo "the man page's title line does not name '$version'"; exit 1; }

if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff warns about the man page:"; echo "$warnings"; exit 1; }
  # Rendered as man(1) does on a terminal of 80 columns (MANWIDTH=80: a line length of 78).
  wide=$(groff -man -Tascii -P-cbou -rLL=78n -rLT=78n "$page" 2>/dev/null | awk 'length > 80')
  [ -z "$wide" ] || { echo "the man page has lines over 80 columns:"; echo "$wide"; exit 1; }
else
  echo "groff not found: the man page was not rendered"
fi
echo "installed and checked in $prefix"
