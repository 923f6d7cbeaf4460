# The release's Linux architectures, from the table platforms/architectures, for the scripts
# that source this file from the top of the source folder (scripts/release.sh,
# scripts/release_check.sh, .ci/run).

# Prints the table's rows, one an architecture, without its comments: DEBIAN TRIPLET QEMU PAGE
# PIE CF BRANCH PACKAGE (the table's head says what each is).
architectures() {
  grep -v -E '^(#|$)' platforms/architectures
}

# Whether TRIPLET is this machine's own, whose programs run here without qemu and are built
# with the machine's own compiler: a release is made on x86-64 (amd64) alone.
native() {
  [ "$1" = x86_64-linux-gnu ]
}

# Whether this machine's dpkg records PACKAGE (NAME:ARCH: libc6:armhf, the C library of an
# architecture installed through multiarch) as installed, whatever its selection.
dpkg_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2> /dev/null)" = installed ]
}

# Prints the folder, and the name before .tar.gz, of the static program for TRIPLET in the
# release named NAME (chaincount-VERSION): named by the triplet's first part,
# chaincount-VERSION-aarch64-linux.
linux_archive() {
  echo "$1-${2%%-*}-linux"
}

# Prints the file name of the Debian package of the version VERSION for Debian's architecture
# DEBIAN: chaincount_VERSION-1_DEBIAN.deb, the Debian revision 1.
package_file() {
  echo "chaincount_$1-1_$2.deb"
}

# Prints the build folder, in the source folder, of the program for the GNU triplet TRIPLET:
# KIND static for the static program, package for the Debian package's. This machine's
# (x86_64-linux-gnu) are the presets' folders, static's and release's; another's are built
# with its cross compiler (platforms/linux-gnu.cmake).
linux_build_folder() {
  if native "$1"; then
    case $2 in static) echo build-static ;; package) echo build ;; esac
  else
    case $2 in static) echo "build-static-$1" ;; package) echo "build-$1" ;; esac
  fi
}

# Builds, in the source folder TREE, the program of linux_build_folder TRIPLET KIND, optimised,
# hardened and with warnings as errors, through scripts/step.sh, so that Ctrl-C stops it
# (interruptible, which the caller sources from scripts/interruptible.sh).
build_linux() {
  local tree=$1 triplet=$2 kind=$3 static=OFF preset=release
  [ "$kind" = static ] && static=ON preset=static
  if native "$triplet"; then
    interruptible env -C "$tree" PRESET=$preset sh scripts/step.sh build chaincount
  else
    local toolchain
    toolchain=$(cd "$tree" && pwd)/platforms/linux-gnu.cmake
    interruptible env -C "$tree" BUILD="$(linux_build_folder "$triplet" "$kind")" \
      CMAKE_FLAGS="-DCMAKE_TOOLCHAIN_FILE=$toolchain -DCHAINCOUNT_TARGET=$triplet -DCHAINCOUNT_STATIC=$static -DCHAINCOUNT_TESTS=OFF -DCHAINCOUNT_WERROR=ON" \
      sh scripts/step.sh build chaincount
  fi
}
