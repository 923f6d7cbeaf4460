#!/bin/sh
# Prints the number of processors that this process may use, the default number of parallel
# jobs of every step: nproc (which counts only the processors this process may run on), else
# getconf (every processor online), else sysctl (macOS and the BSDs), else 2.
nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2
