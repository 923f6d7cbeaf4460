# A Linux build for another processor with Debian's cross compiler for the GNU triplet
# CHAINCOUNT_TARGET (aarch64-linux-gnu, arm-linux-gnueabihf, i686-linux-gnu, ...; Debian:
# g++-TRIPLET): the release's programs of every architecture but this machine's
# (scripts/release.sh), run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
# try_compile reads this file again, in a project of its own: the triplet goes there too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CHAINCOUNT_TARGET)
if(NOT CHAINCOUNT_TARGET)
  message(FATAL_ERROR "platforms/linux-gnu.cmake needs -DCHAINCOUNT_TARGET=TRIPLET")
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${CHAINCOUNT_TARGET}")
set(CMAKE_CXX_COMPILER ${CHAINCOUNT_TARGET}-g++)
# Libraries and headers from the cross compiler's own folder only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CHAINCOUNT_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
