#!/usr/bin/env bash
# Checks a release as its users would take it (scripts/release.sh runs it on what it made), and
# fails naming the file and what is wrong. Each check prints one line when it passes.
# Usage: release_check.sh RELEASE_DIR TREE NAME VERSION
#   TREE: the unpacked source archive that the release was built from, with its build folders
set -uo pipefail
cd "$(dirname "$0")/.."
out=$1 tree=$2 name=$3 version=$4
deb=chaincount_$version-1_amd64.deb
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Says that FILE failed the check, and why.
wrong() {
  echo "release: $1: $2"
  status=1
}

# The checksums verify, and list every file of the release.
if (cd "$out" && sha256sum --quiet -c SHA256SUMS); then
  listed=$(sed 's/^[0-9a-f]*  //' "$out/SHA256SUMS" | sort)
  present=$(cd "$out" && ls | grep -v '^SHA256SUMS$' | sort)
  [ "$listed" = "$present" ] || wrong SHA256SUMS "lists $(echo $listed), the folder holds $(echo $present)"
  echo "SHA256SUMS: verified, every file listed"
else
  wrong SHA256SUMS "a checksum does not verify"
fi

# Each archive holds what it should, and nothing else: ARCHIVE, then the entries one a line.
holds() {
  local archive=$1 expected got
  expected=$(printf '%s\n' "${@:2}" | sort)
  case $archive in
    *.tar.gz) got=$(tar -t -z -f "$out/$archive" | sed 's,/$,,' | sort) ;;
    *.zip) got=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$out/$archive" | sort) ;;
    *.deb) got=$(dpkg-deb -c "$out/$archive" | awk '{ print $6 }' | sed -e 's,^\./,,' -e 's,/$,,' | grep . | sort) ;;
  esac
  if [ "$got" = "$expected" ]; then
    echo "$archive: holds what it should"
  else
    wrong "$archive" "holds other entries than it should: $(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
  fi
}
for arch in x86_64 aarch64; do
  folder=$name-$arch-linux
  holds "$folder.tar.gz" "$folder" "$folder/chaincount" "$folder/chaincount.1" "$folder/README.md" \
    "$folder/LICENSE"
done
holds "$name-x86_64-windows.zip" "$name-x86_64-windows/chaincount.exe" \
  "$name-x86_64-windows/README.md" "$name-x86_64-windows/LICENSE"
holds "$deb" usr usr/bin usr/bin/chaincount usr/share usr/share/doc usr/share/doc/chaincount \
  usr/share/doc/chaincount/changelog.Debian.gz usr/share/doc/chaincount/copyright \
  usr/share/lintian usr/share/lintian/overrides usr/share/lintian/overrides/chaincount \
  usr/share/man usr/share/man/man1 usr/share/man/man1/chaincount.1.gz
source_files=$(tar -t -z -f "$out/$name.tar.gz" | grep -v '/$' | sed "s,^$name/,," | sort)
if from_git_files=$(git ls-files 2>/dev/null) && [ -n "$from_git_files" ]; then
  [ "$source_files" = "$(printf '%s\nsource-date-epoch\n' "$from_git_files" | sort)" ] &&
    echo "$name.tar.gz: the tracked files and the date's record" ||
    wrong "$name.tar.gz" "holds other files than the tracked ones and source-date-epoch"
fi

# Unpack the programs.
for arch in x86_64 aarch64; do tar -x -z -C "$work" -f "$out/$name-$arch-linux.tar.gz"; done
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$out/$name-x86_64-windows.zip" "$work"
x86=$work/$name-x86_64-linux/chaincount arm=$work/$name-aarch64-linux/chaincount
exe=$work/$name-x86_64-windows/chaincount.exe
# Each program by the archive it comes from.
label() {
  case $1 in
    "$x86") echo "$name-x86_64-linux.tar.gz's chaincount" ;;
    "$arm") echo "$name-aarch64-linux.tar.gz's chaincount" ;;
    *) echo "$name-x86_64-windows.zip's chaincount.exe" ;;
  esac
}

# Each program is static and stripped, and holds no path of the folder it was built in.
for program in "$x86" "$arm"; do
  readelf -d "$program" 2>/dev/null | grep -q '(NEEDED)' && wrong "$(label "$program")" "needs a shared library"
  readelf -l "$program" | grep -q 'INTERP' && wrong "$(label "$program")" "names a dynamic loader"
  readelf -S -W "$program" | grep -q -E ' \.(symtab|debug)' && wrong "$(label "$program")" "is not stripped"
done
imports=$(objdump -p "$exe" | sed -n 's/^.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
case $imports in *lib*) wrong "$(label "$exe")" "imports a library besides the system's: $imports" ;; esac
objdump -h "$exe" | grep -q ' \.debug' && wrong "$(label "$exe")" "keeps .debug sections"
objdump -t "$exe" | grep -q 'no symbols' || wrong "$(label "$exe")" "keeps its symbols"
for program in "$x86" "$arm" "$exe"; do
  grep -q -a -F "$tree" "$program" && wrong "$(label "$program")" "holds the path it was built in, $tree"
done
echo "the programs: static, stripped, no build path (chaincount.exe imports $imports)"

# The programs answer as the release build: the examples byte for byte and with status 0, then
# the harness of the unpacked source archive (built by make test there, next).
examples() {
  local what=$1
  shift
  for example in examples/*.txt; do
    "$@" < "$example" > "$work/got" 2> "$work/err" && cmp -s "$work/got" "${example%.txt}.expected" ||
      { wrong "$what" "does not print ${example%.txt}.expected for $example: $(head -c 200 "$work/got" "$work/err")"; return; }
  done
  echo "$what: the examples right"
}
examples "$(label "$x86")" "$x86"
examples "$(label "$arm")" qemu-aarch64 "$arm"

# The source archive, unpacked alone, builds and passes the whole suite: README's two commands.
if (cd "$tree" && make run && make test) > "$work/make-test.log" 2>&1; then
  echo "$name.tar.gz: make run and make test pass, unpacked alone"
else
  wrong "$name.tar.gz" "unpacked alone, make run or make test fails:"
  tail -n 60 "$work/make-test.log"
fi
harness=$tree/build/tests/chaincount_tests
# The whole harness against the static x86-64 program; under qemu and wine, the tests that FOREIGN
# picks: the documents' commands, the refusal table, the command line, the worked inputs and the
# small chains (the tests of stack limits and seccomp filters need the program's own process, not
# qemu's or wine's).
foreign='Documents.Every*:Table/RefusedInput.*:Table/CommandLine.*:Table/WorkedInput.*:N/SmallChain.*'
answers() {
  local what=$1 filter=$2 log=$work/harness.log
  shift 2
  if env "$@" "$harness" --gtest_brief=1 --gtest_filter="$filter" > "$log" 2>&1; then
    echo "$what: $(grep -E '^\[  PASSED  \]' "$log")"
  else
    wrong "$what" "the harness fails: $(sed -n 's/^\[  FAILED  \] \([^ ]*\.[^ ]*\).*/\1/p' "$log" | sort -u | tr '\n' ' ')"
  fi
}
answers "$(label "$x86")" '*' CHAINCOUNT_PROGRAM="$x86"
answers "$(label "$arm")" "$foreign" CHAINCOUNT_PROGRAM="$arm" CHAINCOUNT_LAUNCHER=qemu-aarch64
if ! bash platforms/windows_check.sh "$tree/build-windows" "$tree/build" "$exe" "$foreign" \
  > "$work/wine.log" 2>&1; then
  wrong "$(label "$exe")" "under wine:"
  cat "$work/wine.log"
else
  echo "$(label "$exe"), under wine: $(tail -n 1 "$work/wine.log")"
fi

# The package: lintian finds nothing; as root, dpkg installs it whole, it runs from PATH and man
# finds its page, and a purge leaves nothing of it.
# Its tags go to standard output; its standard error says only how it runs (as root, here).
if lintian "$out/$deb" > "$work/lintian.log" 2> "$work/lintian-err.log" &&
  ! grep -q . "$work/lintian.log"; then
  echo "$deb: lintian finds nothing"
else
  wrong "$deb" "lintian: $(cat "$work/lintian.log" "$work/lintian-err.log")"
fi
if [ "$(id -u)" != 0 ]; then
  echo "$deb: not installed, since that needs root"
elif dpkg -s chaincount > /dev/null 2>&1; then
  wrong "$deb" "a package chaincount is installed here already; it was left alone, and this one not tried"
else
  files=$(dpkg-deb -c "$out/$deb" | awk '$1 ~ /^-/ { print substr($6, 2) }')
  if dpkg -i "$out/$deb" > "$work/dpkg.log" 2>&1; then
    [ "$(command -v chaincount)" = /usr/bin/chaincount ] || wrong "$deb" "chaincount is not on PATH"
    [ "$(chaincount < examples/two-cubes.txt)" = "$(cat examples/two-cubes.expected)" ] ||
      wrong "$deb" "chaincount from PATH does not answer the example"
    [ "$(man -w chaincount 2>&1)" = /usr/share/man/man1/chaincount.1.gz ] ||
      wrong "$deb" "man does not find the page: $(man -w chaincount 2>&1)"
    dpkg --purge chaincount >> "$work/dpkg.log" 2>&1 || wrong "$deb" "dpkg --purge fails"
    for file in $files; do [ ! -e "$file" ] || wrong "$deb" "$file is left after the purge"; done
    [ ! -e /usr/share/doc/chaincount ] || wrong "$deb" "/usr/share/doc/chaincount is left after the purge"
    echo "$deb: installed, run from PATH, found by man, purged without a trace"
  else
    wrong "$deb" "dpkg -i fails: $(cat "$work/dpkg.log")"
    dpkg --purge chaincount > /dev/null 2>&1 || true
  fi
fi

# A second build from the source archive, in another folder, with another umask, time zone and
# locale, gives the same bytes for every file.
second=$work/second
mkdir -p "$second"
tar -x -z -C "$second" -f "$out/$name.tar.gz"
if (cd "$second/$name" && umask 077 && TZ=NPT-5:45 LC_ALL=C.UTF-8 LANG=C.UTF-8 \
  CHAINCOUNT_RELEASE_CHECK=no SOURCE_DATE_EPOCH= bash scripts/release.sh) > "$work/second.log" 2>&1; then
  same=yes
  for file in "$out"/*; do
    cmp -s "$file" "$second/$name/release/${file##*/}" || { wrong "${file##*/}" "a second build gives other bytes"; same=no; }
  done
  [ "$same" = no ] || echo "a second build, in another folder with umask 077, TZ=NPT-5:45 and C.UTF-8: the same bytes"
else
  wrong "the source archive" "make release fails there:"
  tail -n 40 "$work/second.log"
fi
exit "$status"
