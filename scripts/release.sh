#!/usr/bin/env bash
# Makes a release in the folder release/, and nothing else there:
#   chaincount-VERSION.tar.gz                 the sources, under chaincount-VERSION/
#   chaincount-VERSION-x86_64-linux.tar.gz    static programs, each in a folder with its man
#   chaincount-VERSION-aarch64-linux.tar.gz   page, README.md and LICENSE
#   chaincount_VERSION-1_amd64.deb            the Debian package
#   chaincount-VERSION-x86_64-windows.zip     chaincount.exe with README.md and LICENSE
#   SHA256SUMS                                as sha256sum -c reads it
# VERSION is src/version.h's. From a git clone the source archive holds the tracked files of the
# commit, not the work tree's changes (said in one line where there are some); elsewhere, as in
# an unpacked source archive, the files of the tree. Every program is built from the source
# archive unpacked in a folder of its own, so that what is not committed is in no archive.
# Every file has the same bytes from every build of the same sources: each date is
# SOURCE_DATE_EPOCH (the last commit's time, or the record source-date-epoch that the source
# archive holds), entries are sorted with fixed owners and modes, gzip and the Windows linker
# write no time, and no program holds the path it was built in.
# Then it checks what it made, and fails naming the file and what is wrong: the checksums; the
# source archive unpacked alone passes `make test`; the static programs answer as the release
# build (the whole harness on x86-64, the documents' commands, the refusal table and the command
# line under qemu on arm64), and the zip's program under wine; each program is static and
# stripped; lintian finds nothing in the package, and as root it is installed, run from PATH,
# found by man and purged, leaving nothing; each archive holds what it should; and a second
# build of the source archive, in another folder with another umask, time zone and locale,
# gives the same bytes for every file.
# Usage: release.sh            (scripts/step.sh release; CHAINCOUNT_RELEASE_CHECK=no leaves the
#                               checks out, as the second build does)
#        release.sh --tools    (prints the first tool missing, with its Debian package, and fails)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

# Prints one line naming the first tool that is missing, with its Debian package, and fails; or
# nothing.
missing_tool() {
  local need=(g++:g++ aarch64-linux-gnu-g++:g++-aarch64-linux-gnu
    aarch64-linux-gnu-strip:binutils-aarch64-linux-gnu qemu-aarch64:qemu-user dpkg-deb:dpkg
    dpkg-shlibdeps:dpkg-dev lintian:lintian sha256sum:coreutils python3:python3 cmake:cmake)
  for pair in "${need[@]}"; do
    command -v "${pair%%:*}" >/dev/null ||
      { echo "${pair%%:*} not found (Debian: ${pair#*:}): the release was not made"; return 0; }
  done
  # mingw-w64 and wine, as the Windows check looks for them.
  local windows
  windows=$(bash platforms/windows_check.sh --tools) || { echo "$windows"; return 0; }
  return 1
}
if [ "${1:-}" = --tools ]; then
  ! missing_tool
  exit
fi

version=$(sed -n 's/^#define CHAINCOUNT_VERSION "\(.*\)"$/\1/p' src/version.h)
name=chaincount-$version
out=$PWD/release

# Whether this is the top of a git clone, whose commit the sources come from.
from_git() {
  [ -e .git ] && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]
}

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif from_git; then
  epoch=$(git log -1 --format=%ct)
elif [ -f source-date-epoch ]; then
  epoch=$(cat source-date-epoch)
else
  echo "make release: no date for the release: neither a git clone nor a source archive's" \
    "source-date-epoch, and SOURCE_DATE_EPOCH is not set"
  exit 1
fi
export SOURCE_DATE_EPOCH=$epoch

# Folders of this run, removed however it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Writes PARENT/DIR as the gzip'd tar ARCHIVE, the same bytes every time: entries sorted, owned
# by root, with the release's date and the modes a umask of 022 gives.
pack() {
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --mode=go-w,a+rX -C "$1" -c "$2" | gzip -9 -n > "$3"
}

# The source archive, from the commit or from this tree.
source_archive() {
  local stage=$work/source
  mkdir -p "$stage/$name"
  if from_git; then
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
      echo "make release: the work tree has changes that are not committed; the release is" \
        "made from commit $(git rev-parse --short HEAD) without them"
    fi
    git archive --format=tar HEAD | tar -x -C "$stage/$name"
  else
    tar -c --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./release . |
      tar -x -C "$stage/$name"
  fi
  echo "$epoch" > "$stage/$name/source-date-epoch"
  pack "$stage" "$name" "$out/$name.tar.gz"
}

# In the unpacked source archive TREE, builds the programs and packs the four binary archives
# into OUT: the release build for the package, the static ones, and chaincount.exe.
binaries() {
  local tree=$1 to=$2
  (
    cd "$tree"
    for preset in release static static-aarch64 windows; do
      PRESET=$preset sh scripts/step.sh build chaincount
    done
  )
  local arch strip
  for arch in x86_64 aarch64; do
    local folder=$name-$arch-linux stage=$work/pack-$arch
    strip=strip
    [ "$arch" = x86_64 ] || strip=$arch-linux-gnu-strip
    local built=$tree/build-static
    [ "$arch" = x86_64 ] || built=$tree/build-static-$arch
    mkdir -p "$stage/$folder"
    "$strip" -o "$stage/$folder/chaincount" "$built/chaincount"
    cp "$tree/man/chaincount.1" "$tree/README.md" "$tree/LICENSE" "$stage/$folder/"
    pack "$stage" "$folder" "$to/$name-$arch-linux.tar.gz"
  done
  local exe=$work/pack-windows/chaincount.exe
  mkdir -p "$work/pack-windows"
  x86_64-w64-mingw32-strip -o "$exe" "$tree/build-windows/chaincount.exe"
  python3 scripts/release_zip.py "$to/$name-x86_64-windows.zip" "$name-x86_64-windows" "$epoch" \
    "$exe" "$tree/README.md" "$tree/LICENSE"
  sh scripts/release_deb.sh "$tree" "$to" "$version" "$epoch" "$work/deb"
}

rm -rf "$out"
mkdir -p "$out"
source_archive
tar -x -z -C "$work" -f "$out/$name.tar.gz"
binaries "$work/$name" "$out"
(cd "$out" && sha256sum -- * > SHA256SUMS)
echo "make release: $(cd "$out" && echo *) in release/"
[ "${CHAINCOUNT_RELEASE_CHECK:-yes}" = no ] && exit 0
bash scripts/release_check.sh "$out" "$work/$name" "$name" "$version"
