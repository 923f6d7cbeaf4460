#!/bin/sh
# Checks that the built program carries the hardening of its build, as its ELF file shows it: a
# read-only relocation segment (GNU_RELRO), every binding made at load time (BIND_NOW, or NOW in
# FLAGS_1), and, where the compiler took the stack protector, its failure handler among the
# imports. Exits 77 (skipped) where the program is not an ELF file or readelf is missing.
# Usage: hardening_test.sh PROGRAM STACK_PROTECTOR (1 where the build took it, else 0)
set -eu
program=$1 protector=$2
if ! command -v readelf >/dev/null; then
  echo "readelf not found (Debian: binutils): the hardening was not read"
  exit 77
fi
if ! readelf -h "$program" >/dev/null 2>&1; then
  echo "$program is not an ELF file: the hardening was not read"
  exit 77
fi
status=0
readelf -lW "$program" | grep -q 'GNU_RELRO' || { echo "no GNU_RELRO segment"; status=1; }
readelf -dW "$program" | grep -q -E '\(BIND_NOW\)|\(FLAGS_1\).* NOW( |$)' ||
  { echo "no BIND_NOW, nor NOW in FLAGS_1: bindings are made lazily"; status=1; }
if [ "$protector" = 1 ]; then
  readelf --dyn-syms -W "$program" | grep -q ' __stack_chk_fail' ||
    { echo "__stack_chk_fail is not imported: no frame has the stack protector"; status=1; }
fi
[ "$status" -eq 0 ] || exit 1
echo "$program: GNU_RELRO, every binding at load time, stack protector expected: $protector"
