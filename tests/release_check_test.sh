#!/usr/bin/env bash
# Each check of scripts/release_check.sh, run alone (--only) on small files made here, passes a
# sound case and fails each fault that it is for, with status 1 and a line naming the file and
# what is wrong: the files are small archives, packages and programs made from the test build's
# program and tests/fixtures/release_program.cpp, not a whole release. The rows that need a tool
# that is missing (dpkg-deb, lintian, mingw-w64, wine, the harness) say so and are left out.
# Usage: release_check_test.sh SOURCE_DIR PROGRAM HARNESS CXX
#   PROGRAM: the test build's chaincount; HARNESS: its chaincount_tests, or empty where
#   GoogleTest is missing; CXX: the C++ compiler of the build
set -uo pipefail
source_dir=$1 program=$2 harness=$3 cxx=$4
check=$source_dir/scripts/release_check.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# The checks' own temporary folders go in this test's, so that it leaves none behind, even where
# a check is killed.
export TMPDIR=$work
failures=0 rows=0
date=1798897773

# Runs the check CHECK ARGUMENT... and expects it to pass, saying PASSED (a part of its line).
expect_pass() {
  local row=$1 passed=$2 said status=0
  shift 2
  rows=$((rows + 1))
  said=$(bash "$check" --only "$@" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || ! echo "$said" | grep -q -F -- "$passed" ||
    echo "$said" | grep -q '^release: '; then
    echo "FAILED: $row: expected to pass with '$passed'; status $status, it said:"
    echo "$said" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

# Runs the check CHECK ARGUMENT... and expects it to fail with status 1, with a line
# "release: FILE: ..." holding each of the FAULTs (the file named, and what is wrong), and no
# line of success for FILE (one that starts "FILE: ").
expect_fault() {
  local row=$1 faults=$2 said status=0 fault
  shift 2
  rows=$((rows + 1))
  said=$(bash "$check" --only "$@" 2>&1) || status=$?
  local ok=yes
  [ "$status" -eq 1 ] || ok=no
  while IFS= read -r fault; do
    echo "$said" | grep '^release: ' | grep -q -F -- "$fault" || ok=no
    # A line of success names the same file, without "release: " before it.
    echo "$said" | awk -v p="${fault%%: *}: " 'index($0, p) == 1 { found = 1 } END { exit !found }' &&
      ok=no
  done <<< "$faults"
  if [ "$ok" = no ]; then
    echo "FAILED: $row: expected status 1 and 'release: ...' lines with:"
    echo "$faults" | sed 's/^/    /'
    echo "  status $status, it said:"
    echo "$said" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

# Runs EXPECT... (expect_pass or expect_fault with its row) with TMPDIR an empty folder of its
# own, and fails ROW where anything is left there: what a check's tools leave in TMPDIR
# (lintian's caches, wine's server folder) must go in a folder that the check removes.
leaves_nothing() {
  local row=$1 tmp=$work/tmp-$rows left
  shift
  mkdir -p "$tmp"
  TMPDIR=$tmp "$@"
  left=$(ls -A "$tmp")
  if [ -n "$left" ]; then
    echo "FAILED: $row: left in TMPDIR: $(echo $left)"
    failures=$((failures + 1))
  fi
}

# Says why ROW is left out.
left_out() {
  echo "left out: $1"
}

# Writes the folder PARENT/DIR as the gzip'd tar ARCHIVE as the release writes one, with the
# tar OPTION... given after the release's own.
pack() {
  local parent=$1 dir=$2 archive=$3
  shift 3
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$date" \
    --mode=go-w,a+rX "$@" -C "$parent" -c "$dir" | gzip -9 -n > "$archive"
}

# --- SHA256SUMS
sums=$work/sums
mkdir -p "$sums"
echo a > "$sums/a.tar.gz"
echo b > "$sums/b.zip"
(cd "$sums" && sha256sum -- * > SHA256SUMS)
expect_pass "sums: all listed and verified" "SHA256SUMS: verified" verified_sums "$sums"
cp -r "$sums" "$work/sums-digit"
sed -i '1s/^0/1/; t; 1s/^[1-9a-f]/0/' "$work/sums-digit/SHA256SUMS"
expect_fault "sums: a digit changed" "SHA256SUMS: does not verify" verified_sums "$work/sums-digit"
cp -r "$sums" "$work/sums-unlisted"
sed -i '/b\.zip/d' "$work/sums-unlisted/SHA256SUMS"
expect_fault "sums: the zip's line removed" "SHA256SUMS: lists a.tar.gz, the folder holds a.tar.gz b.zip" \
  verified_sums "$work/sums-unlisted"

# --- entries, and the form of each archive
folder=chaincount-0.1-x86_64-linux
archives=$work/archives
mkdir -p "$archives/$folder"
cp "$program" "$archives/$folder/chaincount"
chmod 0755 "$archives/$folder/chaincount"
for file in chaincount.1 README.md LICENSE; do echo "$file" > "$archives/$folder/$file"; done
entries=("$folder" "$folder/chaincount" "$folder/chaincount.1" "$folder/README.md" "$folder/LICENSE")
pack "$archives" "$folder" "$work/good.tar.gz"
expect_pass "entries: the archive's own" "good.tar.gz: holds what it should" \
  holds "$work/good.tar.gz" "${entries[@]}"
pack "$archives" "$folder" "$work/no-licence.tar.gz" --exclude="$folder/LICENSE"
expect_fault "entries: LICENSE missing" "no-licence.tar.gz: holds other entries than it should: < $folder/LICENSE" \
  holds "$work/no-licence.tar.gz" "${entries[@]}"
echo extra > "$archives/$folder/extra"
pack "$archives" "$folder" "$work/extra.tar.gz"
rm "$archives/$folder/extra"
expect_fault "entries: an extra file" "extra.tar.gz: holds other entries than it should: > $folder/extra" \
  holds "$work/extra.tar.gz" "${entries[@]}"
expect_pass "form: as the release packs" "good.tar.gz: sorted, owned by 0/0, dated $date" \
  packed "$work/good.tar.gz" "$date"
tar --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$date" --mode=go-w,a+rX \
  -C "$archives" -c "$folder/README.md" "$folder/LICENSE" | gzip -n > "$work/unsorted.tar.gz"
expect_fault "form: entries not sorted" "unsorted.tar.gz: not as the release writes it: entries not sorted" \
  packed "$work/unsorted.tar.gz" "$date"
tar --sort=name --format=gnu --owner=0 --group=0 --mtime="@$date" --mode=go-w,a+rX \
  -C "$archives" -c "$folder" | gzip -n > "$work/names.tar.gz"
expect_fault "form: owner names kept" "names.tar.gz: not as the release writes it: $folder: owned by 0/0 (" \
  packed "$work/names.tar.gz" "$date"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mode=go-w,a+rX \
  -C "$archives" -c "$folder" | gzip -n > "$work/clock.tar.gz"
expect_fault "form: dated by the clock" "clock.tar.gz: not as the release writes it: $folder: dated " \
  packed "$work/clock.tar.gz" "$date"
pack "$archives" "$folder" "$work/mode.tar.gz" --mode=a-x,a+X
expect_fault "form: the program 0644" "mode.tar.gz: not as the release writes it: $folder/chaincount: mode 0644" \
  packed "$work/mode.tar.gz" "$date"

zip_folder=chaincount-0.1-x86_64-windows
echo exe > "$work/chaincount.exe"
chmod 0755 "$work/chaincount.exe"
echo readme > "$work/README.md"
python3 "$source_dir/scripts/release_zip.py" "$work/good.zip" "$zip_folder" "$date" \
  "$work/chaincount.exe" "$work/README.md"
expect_pass "zip: as the release packs" "good.zip: holds what it should" \
  holds "$work/good.zip" "$zip_folder/chaincount.exe" "$zip_folder/README.md"
expect_pass "zip: form" "good.zip: sorted, owned by 0/0" packed "$work/good.zip" "$date"
expect_fault "zip: an extra file" "good.zip: holds other entries than it should: > $zip_folder/README.md" \
  holds "$work/good.zip" "$zip_folder/chaincount.exe"
# A zip written by another tool: entries made as DOS ones, the program without its mode, a date
# of its own.
python3 - "$work/dos.zip" "$zip_folder" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    entry = zipfile.ZipInfo(sys.argv[2] + "/chaincount.exe", date_time=(2020, 1, 1, 0, 0, 0))
    entry.create_system = 0
    z.writestr(entry, b"exe")
    entry = zipfile.ZipInfo(sys.argv[2] + "/README.md", date_time=(2020, 1, 1, 0, 0, 0))
    entry.create_system = 3
    entry.external_attr = 0o100644 << 16
    z.writestr(entry, b"readme")
EOF
expect_fault "zip: DOS entries, a mode of Python's own, another date" \
  "dos.zip: not as the release writes it: $zip_folder/chaincount.exe: made on system 0, not Unix
$zip_folder/chaincount.exe: mode 000600
$zip_folder/README.md: dated (2020, 1, 1, 0, 0, 0)" packed "$work/dos.zip" "$date"

# --- the package
if command -v dpkg-deb > /dev/null; then
  # A small package as the release makes one, which lintian finds nothing in: a program that
  # prints the example's answer, its manual, md5sums, the copyright file and the changelog of a
  # small LICENSE and NEWS.md, the lintian override; then one fault at a time, each undone after.
  deb_root=$work/deb/root
  doc=$deb_root/usr/share/doc/chaincount
  mkdir -p "$deb_root/DEBIAN" "$deb_root/usr/bin" "$doc" "$deb_root/usr/share/man/man1" \
    "$deb_root/usr/share/lintian/overrides"
  printf '#!/bin/sh\necho 6\n' > "$deb_root/usr/bin/chaincount"
  printf '%s\n' ".TH CHAINCOUNT 1" ".SH NAME" "chaincount \\- a test" ".SH DESCRIPTION" "A test." |
    gzip -9n > "$deb_root/usr/share/man/man1/chaincount.1.gz"
  printf '%s\n' "MIT License" "" "Copyright (c) 2026 the authors" "" \
    "Permission is hereby granted, free of charge." "" "THE SOFTWARE IS PROVIDED AS IS." > "$work/LICENSE"
  printf '%s\n' "# News" "" "## 0.1 (2027-01-02)" "" "- The first point," "  on two lines." \
    "- The second point." "" "## 0.0 (2026-12-01)" "" "- An older point." > "$work/NEWS.md"
  printf '%s\n' "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "Upstream-Name: chaincount" "" "Files: *" "Copyright: 2026 the authors" "License: Expat" "" \
    "License: Expat" " Permission is hereby granted, free of charge." " ." \
    " THE SOFTWARE IS PROVIDED AS IS." > "$doc/copyright"
  printf '%s\n' "chaincount (0.1-1) unstable; urgency=medium" "" "  * The first point, on two" \
    "    lines." "  * The second point." "" " -- A B <a@b.invalid>  Sat, 02 Jan 2027 00:00:00 +0000" \
    "" "chaincount (0.0-1) unstable; urgency=medium" "" "  * An older point." "" \
    " -- A B <a@b.invalid>  Tue, 01 Dec 2026 00:00:00 +0000" | gzip -9n > "$doc/changelog.Debian.gz"
  echo "chaincount: initial-upload-closes-no-bugs" > "$deb_root/usr/share/lintian/overrides/chaincount"
  printf '%s\n' "Package: chaincount" "Version: 0.1-1" "Architecture: all" "Maintainer: A B <a@b.invalid>" \
    "Installed-Size: 20" "Section: math" "Priority: optional" \
    "Description: test package of the release check" \
    " A package made to test the checks of a release, which counts nothing." > "$deb_root/DEBIAN/control"
  # Writes the stage's md5sums, of its files as they are.
  write_md5sums() {
    (cd "$deb_root" && find usr -type f | sort | xargs md5sum) > "$deb_root/DEBIAN/md5sums"
  }
  # Makes the package DEB from the stage: its md5sums (unless NO_MD5SUMS), the modes, the date.
  make_deb() {
    [ -n "${NO_MD5SUMS:-}" ] || write_md5sums
    find "$deb_root" -type d -exec chmod 0755 {} +
    find "$deb_root" -type f -exec chmod 0644 {} +
    chmod 0755 "$deb_root/usr/bin/chaincount" "$deb_root"/DEBIAN/post* 2> /dev/null
    find "$deb_root" -exec touch -h -d "@$date" {} +
    dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$1" > /dev/null
  }
  make_deb "$work/good.deb"
  expect_pass "package: md5sums, copyright, changelog" "good.deb: md5sums, copyright and changelog as they should be" \
    package_files "$work/good.deb" "$work/LICENSE" "$work/NEWS.md"
  expect_pass "package: form" "good.deb: sorted, owned by 0/0, dated $date" packed "$work/good.deb" "$date"
  expect_fault "package: an older NEWS.md point missing" "good.deb: changelog: 0.0's entry lacks NEWS.md's point 'An older point, and another.'" \
    package_files "$work/good.deb" "$work/LICENSE" <(sed 's/An older point./An older point, and another./' "$work/NEWS.md")
  expect_fault "package: a version missing" "good.deb: changelog: its entries ['0.1', '0.0'] are not NEWS.md's versions ['0.2', '0.1', '0.0']" \
    package_files "$work/good.deb" "$work/LICENSE" <(sed 's/^## 0.1 /## 0.2 (2027-01-03)\n\n- New.\n\n## 0.1 /' "$work/NEWS.md")
  cp "$doc/copyright" "$work/copyright"
  sed -i 's/^License: Expat$/License: MIT/' "$doc/copyright"
  make_deb "$work/mit.deb"
  sed 's/^ \.$/ /' "$work/copyright" > "$doc/copyright"
  make_deb "$work/blank.deb"
  cp "$work/copyright" "$doc/copyright"
  expect_fault "package: the licence named MIT" "mit.deb: copyright: Files: * does not name License: Expat;copyright: its licence paragraphs are ['License: MIT'], not one License: Expat" \
    package_files "$work/mit.deb" "$work/LICENSE" "$work/NEWS.md"
  expect_fault "package: a blank line of the licence as a space" "blank.deb: copyright: the licence's lines are not each indented text or ' .': ' '" \
    package_files "$work/blank.deb" "$work/LICENSE" "$work/NEWS.md"
  rm "$deb_root/DEBIAN/md5sums"
  NO_MD5SUMS=yes make_deb "$work/no-md5sums.deb"
  expect_fault "package: no md5sums" "no-md5sums.deb: has no md5sums" \
    package_files "$work/no-md5sums.deb" "$work/LICENSE" "$work/NEWS.md"
  write_md5sums
  echo "changed after its md5sums" >> "$doc/copyright"
  NO_MD5SUMS=yes make_deb "$work/stale.deb"
  cp "$work/copyright" "$doc/copyright"
  expect_fault "package: md5sums that do not verify" "stale.deb: its md5sums do not verify: usr/share/doc/chaincount/copyright: FAILED" \
    package_files "$work/stale.deb" "$work/LICENSE" "$work/NEWS.md"
  make_deb "$work/mode.deb"
  chmod 0644 "$deb_root/usr/bin/chaincount"
  dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$work/mode.deb" > /dev/null
  expect_fault "package: the program 0644" "mode.deb: not as the release writes it: ./usr/bin/chaincount: mode 0644" \
    packed "$work/mode.deb" "$date"

  # Installed into a root of the check's own: the program answers, man finds the page, and a
  # purge leaves nothing; a package whose program is another answers otherwise, and one whose
  # postinst writes a file leaves it. The folder of examples holds the one that the package's
  # program answers; the project's, two, the second of which it does not.
  examples=$work/examples
  mkdir -p "$examples"
  cp "$source_dir/examples/two-cubes.txt" "$source_dir/examples/two-cubes.expected" "$examples/"
  example=$examples/two-cubes.txt
  if command -v man > /dev/null; then
    expect_pass "package: installed, answers, purged" "good.deb: installed in a root of its own" \
      installs "$work/good.deb" "$examples"
    expect_fault "package: every example tried" \
      "good.deb: its /usr/bin/chaincount does not answer $source_dir/examples/four-cubes.txt: 6" \
      installs "$work/good.deb" "$source_dir/examples"
    printf '#!/bin/sh\necho 7\n' > "$deb_root/usr/bin/chaincount"
    make_deb "$work/seven.deb"
    printf '#!/bin/sh\necho 6\n' > "$deb_root/usr/bin/chaincount"
    expect_fault "package: a program that prints 7" "seven.deb: its /usr/bin/chaincount does not answer $example: 7" \
      installs "$work/seven.deb" "$examples"
    # A program that hangs is ended at the check's bound (2 s here), and fails.
    printf '#!/bin/sh\nexec sleep 120\n' > "$deb_root/usr/bin/chaincount"
    make_deb "$work/hangs.deb"
    printf '#!/bin/sh\necho 6\n' > "$deb_root/usr/bin/chaincount"
    CHAINCOUNT_RELEASE_BOUND=2 expect_fault "package: a program that hangs" \
      "hangs.deb: its /usr/bin/chaincount does not answer $example: still running after 2 s, and ended" \
      installs "$work/hangs.deb" "$examples"
    # DPKG_ROOT is the check's root, where dpkg runs a script outside a chroot.
    printf '%s\n' '#!/bin/sh' '[ -n "$DPKG_ROOT" ] || exit 1' 'mkdir -p "$DPKG_ROOT/var/cache/chaincount"' \
      'touch "$DPKG_ROOT/var/cache/chaincount/left"' > "$deb_root/DEBIAN/postinst"
    make_deb "$work/leaves.deb"
    rm "$deb_root/DEBIAN/postinst"
    expect_fault "package: a file left after the purge" "leaves.deb: leaves /var/cache/chaincount/left after its purge" \
      installs "$work/leaves.deb" "$examples"
    # A package of another architecture, armhf: installed with it, its Depends recorded as the
    # machine records libc6:armhf, its program run under qemu with that C library.
    if command -v arm-linux-gnueabihf-gcc > /dev/null && command -v qemu-arm > /dev/null &&
      dpkg-query -W -f='${Status}' libc6:armhf 2> /dev/null | grep -q 'install ok installed'; then
      printf '%s\n' '#include <stdio.h>' 'int main(void) { return puts("6") < 0; }' > "$work/six.c"
      arm-linux-gnueabihf-gcc -O2 "$work/six.c" -o "$deb_root/usr/bin/chaincount"
      sed -i -e 's/^Architecture: all$/Architecture: armhf/' -e '/^Installed-Size:/a Depends: libc6 (>= 2.34)' \
        "$deb_root/DEBIAN/control"
      make_deb "$work/armhf.deb"
      sed -i 's/^Depends: libc6 (>= 2.34)$/Depends: libc6 (>= 2.34), chaincount-no-such-library/' \
        "$deb_root/DEBIAN/control"
      make_deb "$work/armhf-missing.deb"
      sed -i -e 's/^Architecture: armhf$/Architecture: all/' -e '/^Depends:/d' "$deb_root/DEBIAN/control"
      printf '#!/bin/sh\necho 6\n' > "$deb_root/usr/bin/chaincount"
      expect_pass "package: armhf, under qemu" "armhf.deb: installed in a root of its own" \
        installs "$work/armhf.deb" "$examples" qemu-arm
      expect_fault "package: armhf under another emulator" "armhf.deb: its /usr/bin/chaincount does not answer" \
        installs "$work/armhf.deb" "$examples" qemu-aarch64
      expect_fault "package: a Depends that the machine lacks for armhf" \
        "armhf-missing.deb: depends on chaincount-no-such-library, and this machine has no chaincount-no-such-library:armhf" \
        installs "$work/armhf-missing.deb" "$examples" qemu-arm
    else
      left_out "the armhf package (arm-linux-gnueabihf-gcc, qemu-arm or libc6:armhf missing; .ci/run sets them up)"
    fi
  else
    left_out "the package installed (man not found, Debian: man-db)"
  fi
  if command -v lintian > /dev/null; then
    leaves_nothing "package: lintian's caches not left" \
      expect_pass "package: lintian finds nothing" "good.deb: lintian finds nothing" lintian_clean "$work/good.deb"
    # A warning alone, with which lintian exits 0: a synopsis that starts with an article.
    sed -i 's/^Description: test/Description: a test/' "$deb_root/DEBIAN/control"
    make_deb "$work/warned.deb"
    sed -i 's/^Description: a test/Description: test/' "$deb_root/DEBIAN/control"
    expect_fault "package: a warning of lintian's" "warned.deb: lintian: W: chaincount: description-synopsis-starts-with-article" \
      lintian_clean "$work/warned.deb"
  else
    left_out "lintian's tags (lintian not found, Debian: lintian)"
  fi
else
  left_out "the package's rows (dpkg-deb not found, Debian: dpkg)"
fi

# --- the source archive
repo=$work/repo
mkdir -p "$repo"
(
  cd "$repo" && git init -q && git config user.email a@b.invalid && git config user.name A &&
    echo one > committed && mkdir -p sub && echo two > sub/file && git add . &&
    git commit -q -m one && echo staged > staged && git add staged &&
    echo "a line not committed" >> committed
) || echo "FAILED: the fixture repository could not be made"
# Packs the files of the folder FROM as the source archive ARCHIVE (chaincount-0.1/..., with
# the records of the fixture repository's HEAD).
source_archive() {
  local from=$1 archive=$2 stage=$work/source-stage
  rm -rf "$stage"
  mkdir -p "$stage/chaincount-0.1"
  cp -r "$from"/. "$stage/chaincount-0.1"
  rm -rf "$stage/chaincount-0.1/.git"
  (cd "$repo" && git ls-tree -r --name-only HEAD) > "$stage/chaincount-0.1/source-files"
  echo "$date" > "$stage/chaincount-0.1/source-date-epoch"
  echo 0.1 > "$stage/chaincount-0.1/source-version"
  pack "$stage" chaincount-0.1 "$archive"
}
mkdir -p "$work/head"
(cd "$repo" && git archive HEAD) | tar -x -C "$work/head"
source_archive "$work/head" "$work/source.tar.gz"
expect_pass "source: HEAD's files, a staged one and a changed line aside" \
  "source.tar.gz: the sources, byte for byte, and the records" \
  source_as_committed "$work/source.tar.gz" chaincount-0.1 "$date" "$repo"
source_archive "$repo" "$work/worktree.tar.gz"
expect_fault "source: the work tree's files" "worktree.tar.gz: differs from the sources: Files HEAD:committed and archive:committed differ;Only in archive: staged" \
  source_as_committed "$work/worktree.tar.gz" chaincount-0.1 "$date" "$repo"
expect_fault "source: another date and version" "source.tar.gz: its source-date-epoch is not 1
source.tar.gz: its source-version is not 0.2" \
  source_as_committed "$work/source.tar.gz" chaincount-0.2 1 "$repo"
# In an unpacked source archive: the files it lists, not a build folder beside them.
unpacked=$work/unpacked
mkdir -p "$unpacked"
tar -x -z -C "$unpacked" -f "$work/source.tar.gz"
expect_pass "source: an unpacked archive's files" "source.tar.gz: the sources" \
  source_as_committed "$work/source.tar.gz" chaincount-0.1 "$date" "$unpacked/chaincount-0.1"
mkdir -p "$unpacked/chaincount-0.1/b"
echo binary > "$unpacked/chaincount-0.1/b/built"
source_archive "$unpacked/chaincount-0.1" "$work/with-b.tar.gz"
expect_fault "source: a build folder packed" "with-b.tar.gz: differs from the sources: Only in archive: b" \
  source_as_committed "$work/with-b.tar.gz" chaincount-0.1 "$date" "$unpacked/chaincount-0.1"

# --- the programs
tree=$work/the-tree-it-was-built-in
mkdir -p "$tree"
fixture=$source_dir/tests/fixtures/release_program.cpp
hardening=(-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wl,-z,relro,-z,now)
if "$cxx" "${hardening[@]}" -static-pie "$fixture" -o "$work/static-twin" 2> "$work/cxx.log"; then
  strip --remove-section=.comment -o "$work/static" "$work/static-twin"
  expect_pass "program: static, stripped" "static: static, position-independent, stripped, no build path" \
    static_program static "$work/static" "$tree" 1
  strip -o "$work/dynamic" "$program"
  expect_fault "program: dynamic" "dynamic: needs a shared library
dynamic: names a dynamic loader" static_program dynamic "$work/dynamic" "$tree" 1
  expect_fault "program: unstripped" "static-twin: is not stripped: it keeps .comment .symtab" \
    static_program static-twin "$work/static-twin" "$tree" 1
  strip -o "$work/comment" "$work/static-twin"
  expect_fault "program: .comment kept" "comment: is not stripped: it keeps .comment" \
    static_program comment "$work/comment" "$tree" 1
  "$cxx" -g -O2 -static-pie "$fixture" -o "$work/debug-twin" &&
    strip --strip-unneeded --keep-section='.debug*' --remove-section=.comment -o "$work/debug" \
      "$work/debug-twin"
  if readelf -S -W "$work/debug" | grep -q ' \.debug_info' && ! readelf -S -W "$work/debug" | grep -q ' \.symtab'; then
    expect_fault "program: debugging sections alone kept" "debug: is not stripped: it keeps .debug" \
      static_program debug "$work/debug" "$tree" 1
  else
    left_out "a program with debugging sections alone (strip would not make one)"
  fi
  "$cxx" -O2 -static "$fixture" -o "$work/not-pie" && strip --remove-section=.comment "$work/not-pie"
  expect_fault "program: static but not position-independent" "not-pie: is not position-independent" \
    static_program not-pie "$work/not-pie" "$tree" 1
  # Where the architecture's C library makes no static-pie, the program is plain static.
  expect_pass "program: static, not PIE, where that is its build" \
    "not-pie: static (not position-independent), stripped" static_program not-pie "$work/not-pie" "$tree" 0
  expect_fault "program: position-independent where its build is not" \
    "static: is position-independent, which its architecture's row says its build is not" \
    static_program static "$work/static" "$tree" 0
  # The package's program: the release build, dynamic and position-independent.
  strip --remove-section=.comment --remove-section=.note -o "$work/packaged" "$program"
  expect_pass "package's program: dynamic, PIE, stripped" "packaged: dynamic, position-independent, stripped" \
    packaged_program packaged "$work/packaged" "$tree"
  expect_fault "package's program: a static one" "static: names no dynamic loader" \
    packaged_program static "$work/static" "$tree"
  "$cxx" -O2 -no-pie -fno-pie "$fixture" -o "$work/no-pie" && strip "$work/no-pie"
  expect_fault "package's program: not position-independent" "no-pie: is not position-independent" \
    packaged_program no-pie "$work/no-pie" "$tree"
  expect_fault "package's program: unstripped" "unstripped: is not stripped: it keeps" \
    packaged_program unstripped "$program" "$tree"
  cp "$work/static" "$work/with-path"
  printf '%s\0' "$tree/src/main.cpp" >> "$work/with-path"
  expect_fault "program: the build's path" "with-path: holds the path it was built in, $tree" \
    static_program with-path "$work/with-path" "$tree" 1
  # The hardening, read from the twin: a twin that is not the program's, a program without the
  # stack protector.
  expect_pass "hardening: the twin's" "static: hardened, as its unstripped twin shows" \
    hardened static "$work/static" "$work/static-twin" strip objdump 1 0 1 0
  expect_fault "hardening: another twin" "static: is not $work/not-pie stripped" \
    hardened static "$work/static" "$work/not-pie" strip objdump 1 0 0 0
  "$cxx" -O2 -fno-stack-protector -D_FORTIFY_SOURCE=2 -Wl,-z,relro,-z,now -static-pie "$fixture" \
    -o "$work/unprotected-twin"
  strip --remove-section=.comment -o "$work/unprotected" "$work/unprotected-twin"
  expect_fault "hardening: a static program without the stack protector" \
    "unprotected: its hardening, read from $work/unprotected-twin: main has no stack canary" \
    hardened unprotected "$work/unprotected" "$work/unprotected-twin" strip objdump 1 0 1 0
  # A static program that is not PIE has no dynamic section, and so no binding to make lazily;
  # it still needs its read-only relocations. The package's program is stripped of .note too.
  for relro in relro norelro; do
    "$cxx" "${hardening[@]}" -Wl,-z,$relro -static "$fixture" -o "$work/static-$relro-twin" &&
      strip --remove-section=.comment -o "$work/static-$relro" "$work/static-$relro-twin"
  done
  expect_pass "hardening: static, not PIE" "static-relro: hardened, as its unstripped twin shows: GNU_RELRO, no dynamic section" \
    hardened static-relro "$work/static-relro" "$work/static-relro-twin" strip objdump 1 0 1 0
  expect_fault "hardening: static, not PIE, without RELRO" "static-norelro: its hardening, read from $work/static-norelro-twin: no GNU_RELRO segment" \
    hardened static-norelro "$work/static-norelro" "$work/static-norelro-twin" strip objdump 1 0 1 0
  # A twin with a section .note, which the package's strip removes (as dh_strip does).
  echo "a note" > "$work/note"
  objcopy --add-section .note="$work/note" "$work/static-twin" "$work/note-twin"
  strip --remove-section=.comment --remove-section=.note -o "$work/no-note" "$work/note-twin"
  expect_pass "hardening: a twin stripped with the strip's options" "no-note: hardened" \
    hardened no-note "$work/no-note" "$work/note-twin" "strip --remove-section=.note" objdump 1 0 1 0
  expect_fault "hardening: the strip's options left out" "no-note: is not $work/note-twin stripped" \
    hardened no-note "$work/no-note" "$work/note-twin" strip objdump 1 0 1 0
else
  left_out "the static programs ($cxx -static-pie fails: $(head -n 1 "$work/cxx.log"))"
fi

# On arm64: a program whose return addresses are signed, and one built without that.
arm=aarch64-linux-gnu-g++
if command -v "$arm" > /dev/null && command -v aarch64-linux-gnu-objdump > /dev/null; then
  for protection in -mbranch-protection=standard -mbranch-protection=none; do
    "$arm" "${hardening[@]}" "$protection" -static-pie "$fixture" -o "$work/arm$protection-twin" &&
      aarch64-linux-gnu-strip --remove-section=.comment -o "$work/arm$protection" "$work/arm$protection-twin"
  done
  expect_pass "hardening: arm64, return addresses signed" "arm: hardened" hardened arm \
    "$work/arm-mbranch-protection=standard" "$work/arm-mbranch-protection=standard-twin" \
    aarch64-linux-gnu-strip aarch64-linux-gnu-objdump 1 0 1 1
  expect_fault "hardening: arm64 without branch protection" "arm: its hardening, read from $work/arm-mbranch-protection=none-twin: main does not sign its return address" \
    hardened arm "$work/arm-mbranch-protection=none" "$work/arm-mbranch-protection=none-twin" \
    aarch64-linux-gnu-strip aarch64-linux-gnu-objdump 1 0 1 1
else
  left_out "the arm64 program's hardening ($arm not found, Debian: g++-aarch64-linux-gnu)"
fi

mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" > /dev/null; then
  "$mingw" -O2 -static "$fixture" -o "$work/twin.exe" &&
    x86_64-w64-mingw32-strip -o "$work/good.exe" "$work/twin.exe"
  expect_pass "exe: Windows' own libraries, stripped" "good.exe: Windows' own libraries alone" \
    windows_program good.exe "$work/good.exe" "$tree"
  expect_fault "exe: unstripped" "twin.exe: keeps its symbols" windows_program twin.exe "$work/twin.exe" "$tree"
  # A program linked with the threads library as a DLL, as without -static.
  printf '%s\n' '#include <pthread.h>' 'static void *work(void *a) { return a; }' \
    'int main(void) { pthread_t t; pthread_create(&t, 0, work, 0); return pthread_join(t, 0); }' \
    > "$work/threads.c"
  x86_64-w64-mingw32-gcc-posix -O2 -pthread "$work/threads.c" -o "$work/threads.exe" &&
    x86_64-w64-mingw32-strip "$work/threads.exe"
  expect_fault "exe: imports libwinpthread-1.dll" "threads.exe: imports a library besides Windows' own: libwinpthread-1.dll" \
    windows_program threads.exe "$work/threads.exe" "$tree"
  expect_fault "exe: a Linux program" "linux.exe: imports nothing" windows_program linux.exe "$program" "$tree"
else
  left_out "the Windows programs ($mingw not found, Debian: g++-mingw-w64-x86-64-posix)"
fi

# --- the tree's suite, a second build
fake=$work/fake-tree
mkdir -p "$fake"
printf 'run:\n\t@true\ntest:\n\t@true\n' > "$fake/Makefile"
expect_pass "tree: make run and make test pass" "source.tar.gz: make run and make test pass" \
  tree_passes "$fake" source.tar.gz
printf 'run:\n\t@true\ntest:\n\t@echo "news-version: NEWS.md says 1.0.1"; exit 1\n' > "$fake/Makefile"
expect_fault "tree: make test fails" "source.tar.gz: unpacked alone, make run or make test fails" \
  tree_passes "$fake" source.tar.gz

# A source archive whose scripts/release.sh writes the files of a release from WHAT, a shell
# expression; the release it makes with umask 022, TZ=UTC and LC_ALL=C is the first build.
second_build() {
  local what=$1 archive=$2 stage=$work/second-stage
  rm -rf "$stage" "$work/first"
  mkdir -p "$stage/chaincount-0.1/scripts" "$work/first"
  printf '%s\n' "mkdir -p release" "echo same > release/chaincount-0.1.tar.gz" \
    "echo \"$what\" > release/chaincount-0.1-x86_64-windows.zip" > "$stage/chaincount-0.1/scripts/release.sh"
  pack "$stage" chaincount-0.1 "$archive"
  (cd "$stage/chaincount-0.1" && umask 022 && TZ=UTC LC_ALL=C bash scripts/release.sh && mv release/* "$work/first")
}
second_build 'fixed' "$work/fixed.tar.gz"
expect_pass "second build: the same bytes" "a second build, in another folder" \
  same_second_build "$work/first" "$work/fixed.tar.gz" chaincount-0.1
for what in '$(umask)' '$(date +%z)' '$LC_ALL' '$(ls)'; do
  second_build "$what" "$work/varies.tar.gz"
  expect_fault "second build: a zip made from $what" "chaincount-0.1-x86_64-windows.zip: a second build gives other bytes" \
    same_second_build "$work/first" "$work/varies.tar.gz" chaincount-0.1
done

# --- the answers
if [ -n "$harness" ]; then
  expect_pass "answers: the test build's program" "program: [  PASSED  ]" \
    answers program "$harness" 'Examples.*' CHAINCOUNT_PROGRAM="$program"
  printf '#!/bin/sh\necho 7\n' > "$work/seven"
  chmod +x "$work/seven"
  expect_fault "answers: a program that prints 7" "seven: the harness fails: Examples.EachPrintsTheAnswerStoredBesideIt" \
    answers seven "$harness" 'Examples.*' CHAINCOUNT_PROGRAM="$work/seven"
  # Writes PROGRAM, which answers as the test build's program but where its input is one that
  # the shell condition WHEN (on the file "$input") picks, so that only the tests of such an
  # input see it. It takes its input only where it is a pipe or a file and there are no
  # arguments, so that the tests of a closed input and of the command line see the program.
  wrong_when() {
    printf '%s\n' '#!/bin/bash' "program=$program" \
      'if [ $# -gt 0 ] || { [ ! -p /dev/stdin ] && [ ! -f /dev/stdin ]; }; then exec "$program" "$@"; fi' \
      'input=$(mktemp); trap '"'"'rm -f "$input"'"'"' EXIT; cat > "$input"' \
      "if $2; then echo 'chaincount: out of stack' >&2; exit 1; fi" \
      '"$program" < "$input"' > "$1"
    chmod +x "$1"
  }
  # At n = 1099, as a program whose work stack is too small: the worked inputs see it.
  wrong_when "$work/small-stack" '[ "$(head -c 5 "$input")" = "1099 " ]'
  expect_fault "answers: a program that fails at n = 1099, among the foreign tests" \
    "small-stack: the harness fails: Table/WorkedInput" \
    answers_foreign small-stack "$harness" CHAINCOUNT_PROGRAM="$work/small-stack"
  # On the bundled example that no document runs: the examples' test sees it.
  wrong_when "$work/four-cubes" "cmp -s \"\$input\" '$source_dir/examples/four-cubes.txt'"
  expect_fault "answers: a program wrong on examples/four-cubes.txt, among the foreign tests" \
    "four-cubes: the harness fails: Examples.EachPrintsTheAnswerStoredBesideIt" \
    answers_foreign four-cubes "$harness" CHAINCOUNT_PROGRAM="$work/four-cubes"
  # Under wine, a Windows program that prints 7.
  if bash "$source_dir/platforms/windows_check.sh" --tools > /dev/null; then
    mkdir -p "$work/wine-tree/build-windows"
    ln -s "$(dirname "$harness")/.." "$work/wine-tree/build"
    printf '#include <stdio.h>\nint main(void) { puts("7"); return 0; }\n' > "$work/seven.c"
    x86_64-w64-mingw32-gcc-posix -O2 "$work/seven.c" -o "$work/seven.exe"
    leaves_nothing "answers: wine's server folder not left" \
      expect_fault "answers: a Windows program that prints 7, under wine" "seven.exe: under wine:" \
      under_wine seven.exe "$work/seven.exe" "$work/wine-tree" 'Examples.*'
  else
    left_out "the run under wine (mingw-w64 or wine64 not found)"
  fi
else
  left_out "the answers (the harness was not built: GoogleTest, Debian: libgtest-dev)"
fi

echo "$rows rows, $failures failed"
[ "$failures" -eq 0 ]
