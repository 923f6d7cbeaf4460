#!/bin/sh
# Checks what `make install` gives a user.
#   program:  installed into a temporary prefix, the program answers the bundled example, and
#             its version is the one on the title line of the installed man page.
#   man-page: the man page (installed as it is) renders without warnings and fits 80 columns;
#             exits 77 (skipped) where groff is not installed.
# Usage: install_test.sh program|man-page BUILD_DIR SOURCE_DIR CONFIG
set -eu
what=$1
build=$2
source=$3
config=$4

if [ "$what" = program ]; then
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$build" --config "$config" --prefix "$prefix" >/dev/null
  program=$prefix/bin/chaincount
  page=$prefix/share/man/man1/chaincount.1
  answer=$("$program" < "$source/examples/two-cubes.txt")
  expected=$(cat "$source/examples/two-cubes.expected")
  [ "$answer" = "$expected" ] || { echo "installed program printed '$answer', expected '$expected'"; exit 1; }
  version=$("$program" --version)
  grep -q "^\.TH CHAINCOUNT 1 .*\"$version\"" "$page" ||
    { echo "the man page's title line does not name '$version'"; exit 1; }
  echo "installed and checked in $prefix"
  exit 0
fi

page=$source/man/chaincount.1

if ! command -v groff >/dev/null; then
  echo "groff not found (Debian: groff-base): the man page was not rendered"
  exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff warns about the man page:"; echo "$warnings"; exit 1; }
# Rendered as man(1) does on a terminal of 80 columns (MANWIDTH=80: a line length of 78).
wide=$(groff -man -Tascii -P-cbou -rLL=78n -rLT=78n "$page" 2>/dev/null | awk 'length > 80')
[ -z "$wide" ] || { echo "the man page has lines over 80 columns:"; echo "$wide"; exit 1; }
echo "man page rendered without warnings within 80 columns"
