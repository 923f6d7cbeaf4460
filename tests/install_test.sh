#!/bin/sh
# Checks what `make install` gives a user: installed into a temporary prefix, the program
# answers the bundled example, and its version is the one on the title line of the installed
# man page (a release's commit aside). Usage: install_test.sh BUILD_DIR SOURCE_DIR CONFIG
set -eu
build=$1
source=$2
config=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --config "$config" --prefix "$prefix" >/dev/null
program=$prefix/bin/chaincount
page=$prefix/share/man/man1/chaincount.1
answer=$("$program" < "$source/examples/two-cubes.txt")
expected=$(cat "$source/examples/two-cubes.expected")
[ "$answer" = "$expected" ] || { echo "installed program printed '$answer', expected '$expected'"; exit 1; }
# The page names the version of the sources; a release of another commit adds the commit to
# the program's (1.0.0~115.gf81d23d, 1.0.0+5.g1234567).
version=$("$program" --version)
version=${version%%[+~]*}
grep -q "^\.TH CHAINCOUNT 1 .*\"$version\"" "$page" ||
  { echo "the man page's title line does not name '$version'"; exit 1; }
echo "installed and checked in $prefix"
