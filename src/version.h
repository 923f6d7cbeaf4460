// The program's version, written here only: CMake reads it for the project's version, and the
// tests keep the man page's and README's copies equal to it.
#pragma once

#define CHAINCOUNT_VERSION "1.0.0"
