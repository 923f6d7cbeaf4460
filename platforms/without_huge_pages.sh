#!/bin/sh
# Runs COMMAND... as on a Linux without transparent huge pages: in a mount namespace of its own,
# with an empty folder mounted over /sys/kernel/mm/transparent_hugepage, so that the huge-page
# size cannot be read. Needs root (or a user namespace) and unshare (Debian: util-linux); where
# the system refuses, it says so and fails. Usage: without_huge_pages.sh COMMAND...
set -eu
empty=$(mktemp -d)
trap 'rmdir "$empty"' EXIT
if ! unshare -m sh -c 'mount --bind "$0" /sys/kernel/mm/transparent_hugepage' "$empty" 2>/dev/null; then
  echo "without_huge_pages: this system refuses a mount namespace (it needs root and unshare):" \
    "the huge-page size cannot be hidden here"
  exit 1
fi
unshare -m sh -c 'mount --bind "$0" /sys/kernel/mm/transparent_hugepage && exec "$@"' \
  "$empty" "$@"
