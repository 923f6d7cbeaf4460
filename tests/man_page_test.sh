#!/bin/sh
# Checks the man page as it is in the source: it renders without warnings and fits a terminal
# of 80 columns; exits 77 (skipped) where groff is not installed.
# Usage: man_page_test.sh PAGE
set -eu
page=$1
if ! command -v groff >/dev/null; then
  echo "groff not found (Debian: groff-base): the man page was not rendered"
  exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff warns about the man page:"; echo "$warnings"; exit 1; }
# Rendered as man(1) does on a terminal of 80 columns (MANWIDTH=80: a line length of 78).
rendered=$(groff -man -Tascii -P-cbou -rLL=78n -rLT=78n "$page" 2>&1) ||
  { echo "groff could not render the man page:"; echo "$rendered"; exit 1; }
wide=$(echo "$rendered" | awk 'length > 80')
[ -z "$wide" ] || { echo "the man page has lines over 80 columns:"; echo "$wide"; exit 1; }
echo "man page rendered without warnings within 80 columns"
