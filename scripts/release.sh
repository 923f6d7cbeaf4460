#!/usr/bin/env bash
# Makes a release in the folder release/, and nothing else there:
#   chaincount-NAME.tar.gz                 the sources, under chaincount-NAME/
#   chaincount-NAME-PART-linux.tar.gz      a static program for each architecture of
#                                          platforms/architectures (PART: the first part of its
#                                          GNU triplet, x86_64, aarch64, arm, ...), in a folder
#                                          with its man page, a README for that folder
#                                          (downloads/) and LICENSE
#   chaincount_NAME-1_ARCH.deb             a Debian package for each architecture that the table
#                                          gives one (ARCH: Debian's name, amd64, arm64, ...)
#   chaincount-NAME-x86_64-windows.zip     chaincount.exe with its README and LICENSE
#   SHA256SUMS                             as sha256sum -c reads it
# NAME is the release's version (release_version below): src/version.h's VERSION on the commit
# tagged vVERSION, and on any other commit VERSION with the commit, so that two sources never
# share a name. The source archive holds the files of the commit, not the work tree's changes
# (said in one line where there are some), with three records: source-files (its files),
# source-date-epoch and source-version. In an unpacked source archive, release.sh takes the
# files and the records that the archive lists. Every program is built from the source archive
# unpacked in a folder of its own, so that what is not committed is in no archive; another
# architecture's with Debian's cross compiler for it (platforms/linux-gnu.cmake).
# Every file has the same bytes from every build of the same sources: each date is
# SOURCE_DATE_EPOCH (the commit's time, or the archive's record), tar entries are sorted with
# numeric owners 0/0 and fixed modes, gzip writes no time, the Windows header's time is that
# date, and no program holds the path it was built in.
# The release is built aside and checked (scripts/release_check.sh, whose head lists the
# checks); it is moved into release/ only when every check passed, and release/ is removed when
# the run begins, so that it never holds a release that was not checked. Ctrl-C stops the run,
# leaving no folder of its own.
# Usage: release.sh             (scripts/step.sh release)
#        release.sh --no-check  (the release unchecked, into release/: the check's second build)
#        release.sh --tools     (prints a line for each tool that is missing, with its Debian
#                                package, and fails if any is)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
. scripts/interruptible.sh
. scripts/architectures.sh

# Prints one line for each tool that is missing, with its Debian package, and fails if any is;
# or prints nothing.
missing_tools() {
  local need=(g++:g++ cmake:cmake make:make readelf:binutils objdump:binutils dpkg-deb:dpkg
    dpkg-shlibdeps:dpkg-dev lintian:lintian man:man-db sha256sum:coreutils python3:python3)
  # Each architecture's compiler, binutils and qemu; and the C library that its package's
  # Depends is read from, from Debian's multiarch (dpkg --add-architecture ARCH, then
  # libc6:ARCH, as .ci/run sets it up).
  local debian triplet qemu page pie cf branch package libraries=()
  while read -r debian triplet qemu page pie cf branch package; do
    native "$triplet" ||
      need+=("$triplet-g++:g++-$triplet" "$triplet-strip:binutils-$triplet"
        "$triplet-objdump:binutils-$triplet" "$qemu:qemu-user")
    [ "$package" = 0 ] || dpkg_installed "libc6:$debian" || libraries+=("$debian")
  done < <(architectures)
  local pair missing=0
  for pair in "${need[@]}"; do
    command -v "${pair%%:*}" > /dev/null ||
      { echo "${pair%%:*} not found (Debian: ${pair#*:}): the release cannot be made"; missing=1; }
  done
  for debian in "${libraries[@]}"; do
    echo "libc6:$debian not installed (Debian: dpkg --add-architecture $debian, then" \
      "libc6:$debian): the release cannot be made"
    missing=1
  done
  # The tests that check the release need GoogleTest.
  [ -f /usr/include/gtest/gtest.h ] ||
    { echo "GoogleTest not found (Debian: libgtest-dev): the release cannot be made"; missing=1; }
  # mingw-w64 and wine, as the Windows check looks for them.
  bash platforms/windows_check.sh --tools "the release cannot be made" || missing=1
  return "$missing"
}
case ${1:-} in
  --tools) missing_tools; exit ;;
  --no-check) check=no ;;
  "") check=yes ;;
  *) echo "release.sh: no option '$1'" >&2; exit 2 ;;
esac

# Nothing of an earlier run stays to be taken for this one's.
final=$PWD/release
rm -rf "$final"
if ! missing_tools >&2; then
  echo "make release: the tools above are missing, so no release was made" >&2
  exit 1
fi

# The programs for this processor are the x86-64 ones, and the package is amd64's.
host=$(dpkg --print-architecture)
if [ "$host" != amd64 ]; then
  echo "make release: this machine is $host; a release is made on amd64 (x86-64) only" >&2
  exit 1
fi

version=$(sed -n 's/^#define CHAINCOUNT_VERSION "\(.*\)"$/\1/p' src/version.h)

# Whether this is the top of a git clone, whose commit the sources come from.
from_git() {
  [ -e .git ] && [ "$(git rev-parse --show-toplevel 2> /dev/null)" = "$PWD" ]
}

# The release's version. On the commit tagged vVERSION, VERSION (git describe gives the tag
# alone). On a later commit, VERSION+N.gH with N the commits since that tag and H the commit's
# short hash, as git describe gives them (vVERSION-N-gH); on a commit without the tag behind it,
# VERSION~N.gH with N the commits of its history. dpkg orders these as they come:
# 1.0.0~115.gf81d23d < 1.0.0 < 1.0.0+5.g1234567. In an unpacked source archive, its record.
release_version() {
  local described
  if from_git; then
    if described=$(git describe --tags --match "v$version" --abbrev=7 HEAD 2> /dev/null); then
      if [ "$described" = "v$version" ]; then
        echo "$version"
      else
        described=${described#"v$version-"}
        echo "$version+${described%%-*}.${described#*-}"
      fi
    else
      echo "$version~$(git rev-list --count HEAD).g$(git rev-parse --short=7 HEAD)"
    fi
  elif [ -f source-version ]; then
    cat source-version
  else
    echo "make release: this is neither a git clone nor an unpacked source archive" \
      "(no source-version)" >&2
    return 1
  fi
}
release=$(release_version)
name=chaincount-$release

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif from_git; then
  epoch=$(git log -1 --format=%ct)
elif [ -f source-date-epoch ]; then
  epoch=$(cat source-date-epoch)
else
  echo "make release: no date for the release: neither a git clone nor a source archive's" \
    "source-date-epoch, and SOURCE_DATE_EPOCH is not set" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=$epoch

# The folder of this run, removed however it ends; the release is made in it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/release
mkdir -p "$out"

# Writes PARENT/DIR as the gzip'd tar ARCHIVE, the same bytes every time: entries sorted, owned
# by 0/0 without names, with the release's date and the modes a umask of 022 gives.
pack() {
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --mode=go-w,a+rX -C "$1" -c "$2" | gzip -9 -n > "$3"
}

# The source archive: the commit's files, or those that an unpacked archive lists, and the
# three records.
source_archive() {
  local stage=$work/source/$name
  mkdir -p "$stage"
  if from_git; then
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
      echo "make release: the work tree has changes that are not committed; the release is" \
        "made from commit $(git rev-parse --short HEAD) without them"
    fi
    git archive --format=tar HEAD | tar -x -C "$stage"
    git -c core.quotePath=false ls-tree -r --name-only HEAD > "$stage/source-files"
  else
    [ -f source-files ] || { echo "make release: no source-files in this tree" >&2; return 1; }
    tar -c --verbatim-files-from -T source-files | tar -x -C "$stage"
    cp source-files "$stage/source-files"
  fi
  echo "$epoch" > "$stage/source-date-epoch"
  echo "$release" > "$stage/source-version"
  pack "$work/source" "$name" "$out/$name.tar.gz"
}

# In the unpacked source archive TREE, builds the programs and packs the binary archives into
# OUT: for each architecture its static program and its package's, and chaincount.exe. Each
# program is stripped of its symbols and of .comment (the compiler's version), as the package's.
binaries() {
  local tree=$1 to=$2
  local rows row debian triplet qemu page pie cf branch package folder stage
  mapfile -t rows < <(architectures)
  for row in "${rows[@]}"; do
    read -r debian triplet qemu page pie cf branch package <<< "$row"
    build_linux "$tree" "$triplet" static
    folder=$(linux_archive "$name" "$triplet") stage=$work/pack-$debian
    mkdir -p "$stage/$folder"
    "$triplet-strip" --remove-section=.comment -o "$stage/$folder/chaincount" \
      "$tree/$(linux_build_folder "$triplet" static)/chaincount"
    cp "$tree/man/chaincount.1" "$tree/LICENSE" "$stage/$folder/"
    cp "$tree/downloads/linux-README.md" "$stage/$folder/README.md"
    pack "$stage" "$folder" "$to/$folder.tar.gz"
    [ "$package" = 1 ] || continue
    build_linux "$tree" "$triplet" package
    sh scripts/release_deb.sh "$tree" "$(linux_build_folder "$triplet" package)" "$triplet" \
      "$to/$(package_file "$release" "$debian")" "$release" "$debian" "$epoch" "$work/deb-$debian"
  done
  interruptible env -C "$tree" PRESET=windows sh scripts/step.sh build chaincount
  local windows=$work/pack-windows
  mkdir -p "$windows"
  x86_64-w64-mingw32-strip --remove-section=.comment -o "$windows/chaincount.exe" \
    "$tree/build-windows/chaincount.exe"
  cp "$tree/downloads/windows-README.md" "$windows/README.md"
  python3 scripts/release_zip.py "$to/$name-x86_64-windows.zip" "$name-x86_64-windows" "$epoch" \
    "$windows/chaincount.exe" "$windows/README.md" "$tree/LICENSE"
}

source_archive
tar -x -z -C "$work" -f "$out/$name.tar.gz"
binaries "$work/$name" "$out"
(cd "$out" && sha256sum -- * > SHA256SUMS)
made=$(cd "$out" && echo *)
if [ "$check" = no ]; then
  mv "$out" "$final"
  echo "make release: $made in release/, not checked"
  exit 0
fi
echo "make release: $made made; the checks:"
interruptible bash scripts/release_check.sh "$out" "$work/$name" "$name" || {
  echo "make release: a check failed (above), so release/ holds nothing" >&2
  exit 1
}
mv "$out" "$final"
echo "make release: every check passed; $made in release/"
