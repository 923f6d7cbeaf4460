// The program's version, written here only: CMake reads it for the project's version, and the
// tests keep the man page's and README's copies equal to it. A build that names a version of
// its own (-DCHAINCOUNT_VERSION="...") keeps it; a build of a release's source archive whose
// commit is not the version's names the release's version with its commit instead
// (CHAINCOUNT_RELEASE_VERSION, which CMakeLists.txt reads from the archive's source-version).
#pragma once

#if !defined(CHAINCOUNT_VERSION) && defined(CHAINCOUNT_RELEASE_VERSION)
#define CHAINCOUNT_VERSION CHAINCOUNT_RELEASE_VERSION
#endif
#ifndef CHAINCOUNT_VERSION
#define CHAINCOUNT_VERSION "1.0.0"
#endif
