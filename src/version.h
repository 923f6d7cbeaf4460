// The program's version, written here only: CMake reads it for the project's version, and the
// tests keep the man page's and README's copies equal to it. A build that names a version of
// its own (-DCHAINCOUNT_VERSION="...") keeps it.
#pragma once

#ifndef CHAINCOUNT_VERSION
#define CHAINCOUNT_VERSION "1.0.0"
#endif
