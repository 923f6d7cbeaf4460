#!/bin/sh
# Makes the Debian package DEB (chaincount_VERSION-1_ARCH.deb) from the program of the release
# build in the folder BUILD of the unpacked source archive TREE, for the GNU triplet TRIPLET
# (whose TRIPLET-strip strips it), as Debian's own tools would: the program stripped as dh_strip
# strips an executable (its symbols, .comment and .note), in /usr/bin; the man page compressed
# as Debian compresses man pages (gzip -9n); the copyright file in Debian's machine-readable
# format with the LICENSE; the changelog made from NEWS.md; md5sums; and Depends computed by
# dpkg-shlibdeps against ARCH's C library (installed through Debian's multiarch), whose failure
# stops the package. Every file owned by root, with fixed modes and the date DATE, so that
# dpkg-deb gives the same bytes every time.
# Usage: release_deb.sh TREE BUILD TRIPLET DEB VERSION ARCH DATE STAGE (ARCH: Debian's name of
#        the program's architecture; STAGE: an empty folder to build it in)
set -eu
tree=$1 build=$2 triplet=$3 deb=$4 version=$5 arch=$6 date=$7 stage=$8
package=chaincount
maintainer="The chaincount authors <authors@chaincount.invalid>"
root=$stage/root
doc=$root/usr/share/doc/$package
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$doc"
"$triplet-strip" --remove-section=.comment --remove-section=.note -o "$root/usr/bin/$package" \
  "$tree/$build/chaincount"
gzip -9 -n -c "$tree/man/chaincount.1" > "$root/usr/share/man/man1/chaincount.1.gz"

{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: chaincount"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$tree/LICENSE")"
  echo "License: Expat"
  echo
  echo "License: Expat"
  # The licence's text from its permission notice on, each line indented, a blank one as " .".
  sed -n '/^Permission is hereby granted/,$p' "$tree/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} > "$doc/copyright"

# One entry a version of NEWS.md, newest first: its points as the entry's items, dated the day
# of its heading. A package of a commit that is not a version's (its version is not NEWS.md's
# newest) has an entry of its own above them, dated the release's date.
python3 - "$tree/NEWS.md" "$package" "$maintainer" "$version" "$date" > "$stage/changelog" <<'EOF'
import re, sys, textwrap, time
news, package, maintainer, release, date = sys.argv[1:6]
entries = re.findall(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)\n(.*?)(?=^## |\Z)",
                     open(news, encoding="utf-8").read(), re.M | re.S)
stamp_format = "%a, %d %b %Y %H:%M:%S +0000"
if entries and entries[0][0] != release:
    print(f"{package} ({release}-1) unstable; urgency=medium\n")
    print(textwrap.fill(f"A build of the commit that {release} names, not a release of "
                        f"{entries[0][0]}.", 78, initial_indent="  * ", subsequent_indent="    "))
    print(f"\n -- {maintainer}  {time.strftime(stamp_format, time.gmtime(int(date)))}\n")
for k, (version, day, body) in enumerate(entries):
    if k:
        print()
    print(f"{package} ({version}-1) unstable; urgency=medium\n")
    for point in re.split(r"^- ", body, flags=re.M)[1:]:
        print(textwrap.fill(" ".join(point.split()), 78, initial_indent="  * ",
                            subsequent_indent="    "))
    stamp = time.strftime(stamp_format, time.strptime(day, "%Y-%m-%d"))
    print(f"\n -- {maintainer}  {stamp}")
EOF
gzip -9 -n -c "$stage/changelog" > "$doc/changelog.Debian.gz"

# The one tag lintian gives the package otherwise: a first upload to Debian closes the bug that
# announced it, and this package, made outside Debian, has none.
overrides=$root/usr/share/lintian/overrides
mkdir -p "$overrides"
printf '%s\n' "# Made outside Debian: no bug announced its first upload." \
  "$package: initial-upload-closes-no-bugs" > "$overrides/$package"

# Depends from the libraries that the program links, as ARCH's packages give them (the
# libraries found in ARCH's multiarch folders, their packages' symbols files); dpkg-shlibdeps
# reads a debian/control.
mkdir -p "$stage/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" > "$stage/debian/control"
# A failure stops the package, with dpkg-shlibdeps' own words.
if ! substvars=$(cd "$stage" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O -e "root/usr/bin/$package" 2> shlibdeps.err); then
  echo "release: $package's Depends: dpkg-shlibdeps fails:" >&2
  cat "$stage/shlibdeps.err" >&2
  exit 1
fi
depends=$(echo "$substvars" | sed -n 's/^shlibs:Depends=//p')

installed_size=$(du -s -k --apparent-size --exclude=DEBIAN "$root" | cut -f 1)
{
  echo "Package: $package"
  echo "Version: $version-1"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $installed_size"
  [ -z "$depends" ] || echo "Depends: $depends"
  echo "Section: math"
  echo "Priority: optional"
  echo "Description: counts the keep-or-flip walks of a label along a chain of cubes"
  echo " chaincount reads the number of cubes n, a flip threshold m and the six"
  echo " face labels of each cube from standard input. For each start label 1 to 6"
  echo " it counts the walks along the chain that keep or flip the label on each"
  echo " cube and return to their start after at least m flips, modulo 1000000007,"
  echo " and prints the sum. Every refused input is named by its line, column and"
  echo " value."
} > "$root/DEBIAN/control"
(cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/$package"
find "$root" -exec touch -h -d "@$date" {} +
SOURCE_DATE_EPOCH=$date dpkg-deb --root-owner-group -Zxz --build "$root" \
  "$deb" > /dev/null
