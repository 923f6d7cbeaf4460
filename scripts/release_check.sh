#!/usr/bin/env bash
# Checks a release as its users take it (scripts/release.sh runs it on what it made, before the
# release goes into release/). Each check prints one line when it passes, and otherwise a line
# for each fault, naming the file and what is wrong; the script fails if any check did:
# - SHA256SUMS verifies and lists every file of the release, and only those;
# - each archive holds its entries and nothing else, written as every build writes them (sorted,
#   owned by 0/0, dated the release's date, with fixed modes: scripts/release_form.py);
# - the package's md5sums verify and list its files, its copyright file is in Debian's
#   machine-readable format with the LICENSE, its changelog holds every point of NEWS.md
#   (scripts/release_deb_check.py);
# - the source archive holds the commit's files (HEAD's, not the index's or the work tree's),
#   or, in an unpacked source archive, the files it lists, byte for byte, and its records;
# - each Linux program is static, and position-independent where platforms/architectures says
#   that its C library makes it so, stripped of symbols, debugging sections and .comment, and
#   holds no path of the folder it was built in; each package's program is the release build,
#   dynamic and position-independent, stripped, with no build path; chaincount.exe
#   imports only Windows' own libraries and holds no symbols, debugging sections or path;
# - each program's hardening (tests/hardening_test.sh), the static programs', the packages' and
#   the exe's, read from its unstripped twin in the build folder, which stripped gives the
#   released bytes, as platforms/architectures says that its build gives it;
# - the source archive, unpacked alone, passes `make run` and `make test`;
# - the static programs answer as the release build: the whole harness on x86-64, and under qemu
#   on every other architecture, with its page size, the tests that FOREIGN picks (the bundled
#   examples among them); the zip's program,
#   under wine, the same tests, and --help and --version as on Linux (platforms/windows_check.sh);
# - lintian finds nothing in each package; dpkg installs it, with its architecture, into a root
#   of this check's own (never the machine's, whose packages and records it leaves alone), where
#   the program answers (under qemu, with the architecture's C library), man finds the page, and
#   a purge leaves nothing;
# - a second build of the source archive, in another folder with another umask, time zone and
#   locale, gives the same bytes for every file.
# Usage: release_check.sh RELEASE_DIR TREE NAME
#          TREE: the unpacked source archive that the release was built from, with its build
#          folders; NAME: chaincount-VERSION, the release's name
#        release_check.sh --only CHECK ARGUMENT...   (one check, one of the functions below,
#          on files of one's own: tests/release_check_test.sh)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/interruptible.sh
. scripts/architectures.sh
faults=0
# The bound of each run that could hang (the harness, lintian, dpkg, an installed program), in
# seconds: several times the longest, the whole harness at about half a minute.
# CHAINCOUNT_RELEASE_BOUND sets another (tests/release_check_test.sh, to see a hang fail).
BOUND=${CHAINCOUNT_RELEASE_BOUND:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Says that FILE failed a check, and why.
wrong() {
  echo "release: $1: $2"
  faults=$((faults + 1))
}
# Standard input's lines joined into one, with ; between them.
joined() {
  paste -s -d ';' -
}
# Prints LINE if no fault was found since there were SINCE.
passed() {
  [ "$faults" -ne "$1" ] || echo "$2"
}

# The files of DIR are the ones its SHA256SUMS lists, and their checksums verify.
verified_sums() {
  local dir=$1 since=$faults listed present
  if ! (cd "$dir" && sha256sum --quiet --strict -c SHA256SUMS > "$work/sums.log" 2>&1); then
    wrong SHA256SUMS "does not verify: $(tr '\n' ' ' < "$work/sums.log")"
  fi
  listed=$(sed 's/^[0-9a-f]* [ *]//' "$dir/SHA256SUMS" | sort)
  present=$(cd "$dir" && ls | grep -v '^SHA256SUMS$' | sort)
  [ "$listed" = "$present" ] ||
    wrong SHA256SUMS "lists $(echo $listed), the folder holds $(echo $present)"
  passed "$since" "SHA256SUMS: verified, every file listed"
}

# The entries of ARCHIVE, one a line, sorted: its paths with no ./ or trailing /.
entries_of() {
  case $1 in
    *.tar.gz) tar -t -z -f "$1" | sed 's,/$,,' ;;
    *.zip) python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1" ;;
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -t | sed -e 's,^\./,,' -e 's,/$,,' | grep . ;;
  esac | sort
}

# ARCHIVE holds the ENTRY... and nothing else.
holds() {
  local archive=$1 expected got
  shift
  expected=$(printf '%s\n' "$@" | sort)
  got=$(entries_of "$archive")
  if [ "$got" = "$expected" ]; then
    echo "${archive##*/}: holds what it should"
  else
    local differ
    differ=$(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | paste -s -d ' ' -)
    wrong "${archive##*/}" "holds other entries than it should: $differ (<: missing, >: extra)"
  fi
}

# ARCHIVE is written as the release writes it, dated DATE (scripts/release_form.py); a package's
# data as dpkg-deb writes it.
packed() {
  local archive=$1 date=$2 said
  shift 2
  case $archive in
    *.deb) said=$(dpkg-deb --fsys-tarfile "$archive" | python3 scripts/release_form.py - "$date" --names root 2>&1) ;;
    *) said=$(python3 scripts/release_form.py "$archive" "$date" "$@" 2>&1) ;;
  esac
  if [ -z "$said" ]; then
    echo "${archive##*/}: sorted, owned by 0/0, dated $date, with the release's modes"
  else
    wrong "${archive##*/}" "not as the release writes it: $(echo "$said" | head -n 5 | joined)"
  fi
}

# The package DEB: its md5sums verify and list each of its files; its copyright file and its
# changelog are those of LICENSE and NEWS.md (scripts/release_deb_check.py).
package_files() {
  local deb=$1 license=$2 news=$3 since=$faults root=$work/package said
  rm -rf "$root"
  dpkg-deb -R "$deb" "$root"
  if [ ! -f "$root/DEBIAN/md5sums" ]; then
    wrong "${deb##*/}" "has no md5sums"
  else
    (cd "$root" && md5sum --quiet -c DEBIAN/md5sums > "$work/md5.log" 2>&1) ||
      wrong "${deb##*/}" "its md5sums do not verify: $(tr '\n' ' ' < "$work/md5.log")"
    [ "$(sed 's/^[0-9a-f]*  //' "$root/DEBIAN/md5sums" | sort)" = "$(cd "$root" && find usr -type f | sort)" ] ||
      wrong "${deb##*/}" "its md5sums do not list its files alone"
  fi
  said=$(python3 scripts/release_deb_check.py "$root/usr/share/doc/chaincount/copyright" \
    "$root/usr/share/doc/chaincount/changelog.Debian.gz" "$license" "$news" 2>&1) ||
    wrong "${deb##*/}" "$(echo "$said" | joined)"
  passed "$since" "${deb##*/}: md5sums, copyright and changelog as they should be"
}

# The source archive ARCHIVE, whose folder is NAME, holds the sources of the folder SOURCES and
# the three records, the date DATE among them: from a git clone, HEAD's files (not the index's,
# nor the work tree's); in an unpacked source archive, the files that its source-files lists.
# Each file byte for byte.
source_as_committed() {
  local archive=$1 name=$2 date=$3 sources=$4 since=$faults ref=$work/reference got=$work/unpacked
  rm -rf "$ref" "$got"
  mkdir -p "$ref" "$got"
  if [ -e "$sources/.git" ] &&
    [ "$(git -C "$sources" rev-parse --show-toplevel 2> /dev/null)" = "$(cd "$sources" && pwd -P)" ]; then
    git -C "$sources" archive --format=tar HEAD | tar -x -C "$ref"
    git -C "$sources" -c core.quotePath=false ls-tree -r --name-only HEAD > "$work/listed"
  else
    (cd "$sources" && tar -c --verbatim-files-from -T source-files) | tar -x -C "$ref"
    cp "$sources/source-files" "$work/listed"
  fi
  tar -x -z -C "$got" -f "$archive"
  local file
  for file in source-files source-date-epoch source-version; do
    if [ -f "$got/$name/$file" ]; then mv "$got/$name/$file" "$work/record-$file"; else
      wrong "${archive##*/}" "has no $file"
      : > "$work/record-$file"
    fi
  done
  local differ
  differ=$(diff -r -q "$ref" "$got/$name" 2>&1 | sed -e "s,$ref/,HEAD:,g" -e "s,$ref,HEAD,g" \
    -e "s,$got/$name/,archive:,g" -e "s,$got/$name,archive,g")
  [ -z "$differ" ] ||
    wrong "${archive##*/}" "differs from the sources: $(echo "$differ" | head -n 5 | joined)"
  cmp -s "$work/record-source-files" "$work/listed" ||
    wrong "${archive##*/}" "its source-files does not list the sources"
  [ "$(cat "$work/record-source-date-epoch")" = "$date" ] ||
    wrong "${archive##*/}" "its source-date-epoch is not $date"
  [ "$(cat "$work/record-source-version")" = "${name#chaincount-}" ] ||
    wrong "${archive##*/}" "its source-version is not ${name#chaincount-}"
  passed "$since" "${archive##*/}: the sources, byte for byte, and the records"
}

# The Linux program FILE (WHAT names it) is static, position-independent if PIE is 1 and not if
# it is 0, stripped of its symbols, debugging sections and .comment, and holds no path of TREE.
static_program() {
  local what=$1 file=$2 tree=$3 pie=$4 since=$faults
  readelf -d "$file" 2> /dev/null | grep -q '(NEEDED)' && wrong "$what" "needs a shared library"
  readelf -l "$file" | grep -q 'INTERP' && wrong "$what" "names a dynamic loader"
  if [ "$pie" = 1 ]; then
    readelf -h "$file" | grep -q -E '^ *Type: +DYN' || wrong "$what" "is not position-independent"
  else
    readelf -h "$file" | grep -q -E '^ *Type: +EXEC' ||
      wrong "$what" "is position-independent, which its architecture's row says its build is not"
  fi
  stripped_pathless "$what" "$file" "$tree"
  local form="static, position-independent"
  [ "$pie" = 1 ] || form="static (not position-independent)"
  passed "$since" "$what: $form, stripped, no build path"
}

# The Linux program FILE (WHAT names it) keeps no symbols, debugging sections or .comment, and
# holds no path of TREE.
stripped_pathless() {
  local what=$1 file=$2 tree=$3 kept
  kept=$(readelf -S -W "$file" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p' |
    grep -x -E '\.symtab|\.debug.*|\.comment' | paste -s -d ' ' -)
  [ -z "$kept" ] || wrong "$what" "is not stripped: it keeps $kept"
  grep -q -a -F "$tree" "$file" && wrong "$what" "holds the path it was built in, $tree"
}

# The package's program FILE (WHAT names it) is the release build, as Debian builds programs:
# linked with the C library by the dynamic loader, position-independent, stripped (as
# stripped_pathless says), with no path of TREE.
packaged_program() {
  local what=$1 file=$2 tree=$3 since=$faults
  readelf -l "$file" | grep -q 'INTERP' || wrong "$what" "names no dynamic loader: not the release build"
  readelf -h "$file" | grep -q -E '^ *Type: +DYN' || wrong "$what" "is not position-independent"
  stripped_pathless "$what" "$file" "$tree"
  passed "$since" "$what: dynamic, position-independent, stripped, no build path"
}

# The Windows program FILE (WHAT names it) imports only Windows' own libraries, holds no symbols
# or debugging sections, and no path of TREE.
windows_program() {
  local what=$1 file=$2 tree=$3 since=$faults imports
  imports=$(objdump -p "$file" | sed -n 's/^.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$imports" ] || wrong "$what" "imports nothing: not a program of mingw-w64"
  local other
  other=$(echo "$imports" | grep -v -x -E 'kernel32\.dll|msvcrt\.dll|advapi32\.dll|user32\.dll')
  [ -z "$other" ] || wrong "$what" "imports a library besides Windows' own: $(echo $other)"
  objdump -h "$file" | grep -q ' \.debug' && wrong "$what" "keeps .debug sections"
  objdump -t "$file" | grep -q 'no symbols' || wrong "$what" "keeps its symbols"
  grep -q -a -F "$tree" "$file" && wrong "$what" "holds the path it was built in, $tree"
  passed "$since" "$what: Windows' own libraries alone ($(echo $imports)), stripped, no build path"
}

# The program FILE (WHAT names it) is its unstripped TWIN, stripped with STRIP (a strip, and
# any options besides --remove-section=.comment, split at blanks), and the twin has the
# hardening of EXPECTED... (tests/hardening_test.sh's PROTECTOR CF_PROTECTION FORTIFY
# BRANCH_PROTECTION), read with the objdump OBJDUMP.
hardened() {
  local what=$1 file=$2 twin=$3 strip=$4 objdump=$5 since=$faults said
  shift 5
  # shellcheck disable=SC2086 # STRIP holds the strip and its options
  $strip --remove-section=.comment -o "$work/stripped" "$twin" &&
    cmp -s "$work/stripped" "$file" ||
    wrong "$what" "is not $twin stripped, whose hardening was to be read"
  said=$(OBJDUMP=$objdump sh tests/hardening_test.sh "$twin" "$@" 2>&1) ||
    wrong "$what" "its hardening, read from $twin: $(echo "$said" | joined)"
  passed "$since" "$what: hardened, as its unstripped twin shows: $(echo "$said" | sed 's/^[^:]*: //')"
}

# The unpacked source archive TREE (from ARCHIVE) builds and passes the whole suite alone:
# README's two commands.
tree_passes() {
  local tree=$1 archive=$2
  if { interruptible make -C "$tree" run && interruptible make -C "$tree" test; } > "$work/make-test.log" 2>&1; then
    echo "$archive: make run and make test pass, unpacked alone"
  else
    wrong "$archive" "unpacked alone, make run or make test fails:"
    tail -n 60 "$work/make-test.log"
  fi
}

# The test harness HARNESS passes against the program that the environment ASSIGNMENT... names
# (CHAINCOUNT_PROGRAM, CHAINCOUNT_LAUNCHER), the tests that FILTER picks; WHAT names the program.
answers() {
  local what=$1 harness=$2 filter=$3 log=$work/harness.log
  shift 3
  if interruptible timeout --kill-after=10 "$BOUND" env "$@" "$harness" --gtest_brief=1 \
    --gtest_filter="$filter" > "$log" 2>&1 && grep -q -E '^\[  PASSED  \] [1-9]' "$log"; then
    echo "$what: $(grep -E '^\[  PASSED  \]' "$log")"
  else
    local failed
    failed=$(sed -n 's/^\[  FAILED  \] \([^ ]*\.[^ ]*\).*/\1/p' "$log" | sort -u | paste -s -d ' ' -)
    wrong "$what" "the harness fails: $failed; its last lines: $(tail -n 3 "$log" | joined)"
  fi
}

# answers with the tests that a program of another system runs (FOREIGN).
answers_foreign() {
  answers "$1" "$2" "$FOREIGN" "${@:3}"
}

# The zip's program EXE (WHAT names it), under wine: --help and --version as the Linux program of
# TREE's build prints them, and the harness's tests that FILTER picks.
under_wine() {
  local what=$1 exe=$2 tree=$3 filter=$4
  if interruptible bash platforms/windows_check.sh "$tree/build-windows" "$tree/build" "$exe" \
    "$filter" > "$work/wine.log" 2>&1; then
    echo "$what, under wine: $(tail -n 1 "$work/wine.log")"
  else
    wrong "$what" "under wine:"
    cat "$work/wine.log"
  fi
}

# lintian finds nothing in DEB. Its tags go to standard output; its standard error says only how
# it runs (as root, here). Its caches (mldbm-elf-*), which it leaves in TMPDIR, go in this
# check's folder.
lintian_clean() {
  local deb=$1
  if interruptible timeout --kill-after=10 "$BOUND" env TMPDIR="$work" lintian "$deb" \
    > "$work/lintian.log" 2> "$work/lintian-err.log" &&
    ! grep -q . "$work/lintian.log"; then
    echo "${deb##*/}: lintian finds nothing"
  else
    wrong "${deb##*/}" "lintian: $(cat "$work/lintian.log" "$work/lintian-err.log" | tr '\n' ' ')"
  fi
}

# DEB, installed by dpkg with its architecture into a root of this check's own, where the
# packages that its Depends names are recorded as this machine records them (their
# architecture's, as Debian's multiarch installs them): the program, run under QEMU (the
# emulator's command, or - for none), answers each example NAME.txt of the folder EXAMPLES
# with NAME.expected's bytes, with the machine's C library of that architecture; man finds its
# page there; and a purge leaves nothing of it, in the root or in dpkg's records. The machine's
# packages are not touched.
installs() {
  local deb=$1 examples=$2 qemu=${3:--} since=$faults root=$work/root arch
  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  : > "$root/var/lib/dpkg/available"
  : > "$root/var/lib/dpkg/status"
  # A package of every architecture (all) is installed as this machine's.
  arch=$(dpkg-deb -f "$deb" Architecture)
  [ "$arch" != all ] || arch=$(dpkg --print-architecture)
  local needed name
  needed=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | grep .)
  for name in $needed; do
    if ! dpkg_installed "$name:$arch"; then
      wrong "${deb##*/}" "depends on $name, and this machine has no $name:$arch to record in its root"
      return
    fi
    { dpkg-query -s "$name:$arch"; echo; } >> "$root/var/lib/dpkg/status"
    : > "$root/var/lib/dpkg/info/$name:$arch.list"
  done
  local dpkg=(timeout --kill-after=10 "$BOUND" dpkg "--root=$root" --log=/dev/null
    --force-not-root --force-script-chrootless)
  [ "$arch" = "$(dpkg --print-architecture)" ] || "${dpkg[@]}" --add-architecture "$arch"
  if ! "${dpkg[@]}" -i "$deb" > "$work/dpkg.log" 2>&1; then
    wrong "${deb##*/}" "dpkg -i fails: $(tr '\n' ' ' < "$work/dpkg.log")"
    return
  fi
  local launcher=()
  [ "$qemu" = - ] || launcher=("$qemu")
  local example ran
  for example in "$examples"/*.txt; do
    ran=0
    timeout --kill-after=10 "$BOUND" "${launcher[@]}" "$root/usr/bin/chaincount" < "$example" \
      > "$work/answer" 2>&1 || ran=$?
    if [ "$ran" -eq 124 ] || [ "$ran" -eq 137 ]; then
      wrong "${deb##*/}" "its /usr/bin/chaincount does not answer $example: still running after $BOUND s, and ended"
    elif [ "$ran" -ne 0 ] || ! cmp -s "$work/answer" "${example%.txt}.expected"; then
      wrong "${deb##*/}" "its /usr/bin/chaincount does not answer $example: $(head -c 200 "$work/answer")"
    fi
  done
  local page
  page=$(MANPATH=$root/usr/share/man man -w chaincount 2>&1)
  [ "$page" = "$root/usr/share/man/man1/chaincount.1.gz" ] ||
    wrong "${deb##*/}" "man does not find its page: $page"
  "${dpkg[@]}" --purge chaincount >> "$work/dpkg.log" 2>&1 ||
    wrong "${deb##*/}" "dpkg --purge fails: $(tr '\n' ' ' < "$work/dpkg.log")"
  local left
  left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | sed 's,^\.,,')
  [ -z "$left" ] || wrong "${deb##*/}" "leaves $(echo $left) after its purge"
  [ ! -e "$root/usr/share/doc/chaincount" ] ||
    wrong "${deb##*/}" "leaves /usr/share/doc/chaincount after its purge"
  "${dpkg[@]}" -s chaincount > /dev/null 2>&1 &&
    wrong "${deb##*/}" "dpkg still has a record of chaincount after its purge"
  passed "$since" "${deb##*/}: installed in a root of its own, answers, found by man, purged without a trace"
}

# A second build from the source ARCHIVE (whose folder is NAME), in another folder, with another
# umask, time zone and locale, gives the same bytes for every file of RELEASE_DIR.
same_second_build() {
  local out=$1 archive=$2 name=$3 since=$faults second=$work/second
  local mask=077 zone=NPT-5:45 locale=C.UTF-8
  rm -rf "$second"
  mkdir -p "$second"
  tar -x -z -C "$second" -f "$archive"
  # A folder of the user's own in the tree, which the release must leave out, as a CMake build
  # folder: a source archive that packed it would differ.
  mkdir -p "$second/$name/b"
  echo "a user's build" > "$second/$name/b/built"
  if ! interruptible env -C "$second/$name" TZ="$zone" LC_ALL="$locale" LANG="$locale" \
    SOURCE_DATE_EPOCH= bash -c 'umask "$0" && exec bash scripts/release.sh --no-check' "$mask" \
    > "$work/second.log" 2>&1; then
    wrong "${archive##*/}" "make release fails there:"
    tail -n 40 "$work/second.log"
    return
  fi
  local file
  for file in "$out"/*; do
    cmp -s "$file" "$second/$name/release/${file##*/}" ||
      wrong "${file##*/}" "a second build gives other bytes"
  done
  passed "$since" "a second build, in another folder with umask $mask, TZ=$zone and $locale: the same bytes"
}

# The tests of the harness that a program of another system runs (under qemu and wine): the
# bundled examples, the documents' commands, the refusal table, the command line, the worked
# inputs and the small chains. The tests of stack limits and seccomp filters need the program's
# own process, not qemu's or wine's.
FOREIGN='Examples.*:Documents.Every*:Table/RefusedInput.*:Table/CommandLine.*:Table/WorkedInput.*:N/SmallChain.*'

# Every check, on the release in RELEASE_DIR made from TREE, named NAME (the usage above).
check_release() {
  local out=$1 tree=$2 name=$3
  local version=${name#chaincount-}
  local date
  date=$(cat "$tree/source-date-epoch")
  local rows row debian triplet qemu page pie cf branch package folder deb
  mapfile -t rows < <(architectures)
  verified_sums "$out"
  for row in "${rows[@]}"; do
    read -r debian triplet qemu page pie cf branch package <<< "$row"
    folder=$(linux_archive "$name" "$triplet")
    holds "$out/$folder.tar.gz" "$folder" "$folder/chaincount" "$folder/chaincount.1" \
      "$folder/README.md" "$folder/LICENSE"
    packed "$out/$folder.tar.gz" "$date"
    [ "$package" = 1 ] || continue
    deb=$out/$(package_file "$version" "$debian")
    holds "$deb" usr usr/bin usr/bin/chaincount usr/share usr/share/doc usr/share/doc/chaincount \
      usr/share/doc/chaincount/changelog.Debian.gz usr/share/doc/chaincount/copyright \
      usr/share/lintian usr/share/lintian/overrides usr/share/lintian/overrides/chaincount \
      usr/share/man usr/share/man/man1 usr/share/man/man1/chaincount.1.gz
    packed "$deb" "$date"
    package_files "$deb" "$tree/LICENSE" "$tree/NEWS.md"
  done
  holds "$out/$name-x86_64-windows.zip" "$name-x86_64-windows/chaincount.exe" \
    "$name-x86_64-windows/README.md" "$name-x86_64-windows/LICENSE"
  packed "$out/$name-x86_64-windows.zip" "$date"
  packed "$out/$name.tar.gz" "$date" --any-file-mode
  source_as_committed "$out/$name.tar.gz" "$name" "$date" .

  # The programs, unpacked: each static one and each package's, and the exe.
  local program label
  for row in "${rows[@]}"; do
    read -r debian triplet qemu page pie cf branch package <<< "$row"
    folder=$(linux_archive "$name" "$triplet")
    tar -x -z -C "$work" -f "$out/$folder.tar.gz"
    program=$work/$folder/chaincount label="$folder.tar.gz's chaincount"
    static_program "$label" "$program" "$tree" "$pie"
    hardened "$label" "$program" "$tree/$(linux_build_folder "$triplet" static)/chaincount" \
      "$triplet-strip" "$triplet-objdump" 1 "$cf" 1 "$branch"
    [ "$package" = 1 ] || continue
    deb=$(package_file "$version" "$debian")
    mkdir -p "$work/$deb"
    dpkg-deb -x "$out/$deb" "$work/$deb"
    packaged_program "$deb's /usr/bin/chaincount" "$work/$deb/usr/bin/chaincount" "$tree"
    hardened "$deb's /usr/bin/chaincount" "$work/$deb/usr/bin/chaincount" \
      "$tree/$(linux_build_folder "$triplet" package)/chaincount" \
      "$triplet-strip --remove-section=.note" "$triplet-objdump" 1 "$cf" 1 "$branch"
  done
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$out/$name-x86_64-windows.zip" "$work"
  local exe=$work/$name-x86_64-windows/chaincount.exe
  local exe_label="$name-x86_64-windows.zip's chaincount.exe"
  windows_program "$exe_label" "$exe" "$tree"
  hardened "$exe_label" "$exe" "$tree/build-windows/chaincount.exe" x86_64-w64-mingw32-strip \
    objdump 1 1 1 0

  # The source archive's own build, whose harness then runs against the released programs: the
  # whole of it against this machine's, the tests of FOREIGN under qemu against the others'.
  tree_passes "$tree" "$name.tar.gz"
  local harness=$tree/build/tests/chaincount_tests
  for row in "${rows[@]}"; do
    read -r debian triplet qemu page pie cf branch package <<< "$row"
    folder=$(linux_archive "$name" "$triplet")
    program=$work/$folder/chaincount label="$folder.tar.gz's chaincount"
    if [ "$qemu" = - ]; then
      answers "$label" "$harness" '*' CHAINCOUNT_PROGRAM="$program"
    else
      answers_foreign "$label, under $qemu -p $page" "$harness" \
        CHAINCOUNT_PROGRAM="$program" CHAINCOUNT_LAUNCHER="$qemu -p $page"
    fi
  done
  under_wine "$exe_label" "$exe" "$tree" "$FOREIGN"

  for row in "${rows[@]}"; do
    read -r debian triplet qemu page pie cf branch package <<< "$row"
    [ "$package" = 1 ] || continue
    deb=$out/$(package_file "$version" "$debian")
    lintian_clean "$deb"
    installs "$deb" examples "$qemu"
  done
  same_second_build "$out" "$out/$name.tar.gz" "$name"
}

if [ "${1:-}" = --only ]; then
  "${@:2}"
else
  check_release "$@"
fi
[ "$faults" -eq 0 ]
