#!/bin/sh
# Checks that the built program carries the hardening that its build is expected to have, as
# its file shows it. An ELF program: a read-only relocation segment (GNU_RELRO) and every
# binding made at load time (BIND_NOW, or NOW in FLAGS_1), always; a static program that is not
# position-independent has no dynamic section, and so no binding for the loader to make lazily. A Windows (PE) program: ASLR
# with high entropy and DEP (HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT in DllCharacteristics),
# always. Either, where the build is expected to have them: the strong stack protector (main,
# whose only arrays are static, has a canary: only the strong level guards a frame for a local
# whose address is taken), the control-flow marks on x86 (main starts with an endbr
# instruction; no IBT or SHSTK note is looked for, since the C library's start files on Debian
# carry none, and the linker then leaves it out), the C library's checked calls (a __*_chk
# import, or in a static program a __*_chk function), and on arm64 the signed return addresses
# of -mbranch-protection (main signs its own with paciasp; no BTI note is looked for, for the
# reason that no IBT note is).
# What is expected is decided by the test's own checks of the compiler (tests/CMakeLists.txt),
# not by the flags that the build added, so that a flag dropped from the build fails the test.
# Exits 77 (skipped) where the program is neither, or readelf or objdump is missing.
# Usage: hardening_test.sh PROGRAM PROTECTOR CF_PROTECTION FORTIFY [BRANCH_PROTECTION]
#        (each 1 if expected, else 0; BRANCH_PROTECTION 0 if not given)
# OBJDUMP names another objdump, for a program of another processor (aarch64-linux-gnu-objdump).
set -eu
program=$1 protector=$2 cf_protection=$3 fortify=$4 branch_protection=${5:-0}
objdump=${OBJDUMP:-objdump}
for tool in readelf "$objdump"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found (Debian: binutils): the hardening was not read"
    exit 77
  fi
done
if readelf -h "$program" >/dev/null 2>&1; then
  format=ELF
elif "$objdump" -p "$program" 2>/dev/null | grep -q '^DllCharacteristics'; then
  format=PE
else
  echo "$program is neither an ELF nor a PE file: the hardening was not read"
  exit 77
fi
main=$("$objdump" -d --no-show-raw-insn --disassemble=main "$program" | sed -n '/<main>:$/,$p')
status=0
if [ "$format" = ELF ]; then
  readelf -lW "$program" | grep -q 'GNU_RELRO' || { echo "no GNU_RELRO segment"; status=1; }
  dynamic=$(readelf -dW "$program")
  if echo "$dynamic" | grep -q 'There is no dynamic section'; then
    bindings="no dynamic section, so no binding made lazily"
  else
    bindings="every binding at load time"
    echo "$dynamic" | grep -q -E '\(BIND_NOW\)|\(FLAGS_1\).* NOW( |$)' ||
      { echo "no BIND_NOW, nor NOW in FLAGS_1: bindings are made lazily"; status=1; }
  fi
  checked=$(readelf --dyn-syms --syms -W "$program")
else
  characteristics=$("$objdump" -p "$program" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
  for mark in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    echo "$characteristics" | grep -q -w "$mark" ||
      { echo "no $mark in DllCharacteristics"; status=1; }
  done
  checked=$("$objdump" -t "$program")
fi
if [ "$protector" = 1 ]; then
  echo "$main" | grep -q '__stack_chk_fail' ||
    { echo "main has no stack canary: the strong stack protector is missing"; status=1; }
fi
if [ "$cf_protection" = 1 ]; then
  # The first instruction, past the signature that clang's -fsanitize=function puts at the
  # entry and jumps over.
  first=$(echo "$main" | sed -n '2p')
  target=$(echo "$first" | sed -n 's/.*[[:space:]]jmp[[:space:]]*\([0-9a-f]*\) <main+0x[0-9a-f]*>$/\1/p')
  if [ -n "$target" ]; then
    first=$("$objdump" -d --no-show-raw-insn --start-address="0x$target" \
      --stop-address="$((0x$target + 8))" "$program" | grep -E '^ *[0-9a-f]+:' | head -n 1)
  fi
  echo "$first" | grep -q -E '[[:space:]]endbr(64|32)$' ||
    { echo "main does not start with endbr: no control-flow marks"; status=1; }
fi
if [ "$fortify" = 1 ]; then
  echo "$checked" | grep -q -E ' __[a-z_]+_chk(@|$)' ||
    { echo "no __*_chk call: the C library's checked calls (_FORTIFY_SOURCE) are missing"; status=1; }
fi
if [ "$branch_protection" = 1 ]; then
  echo "$main" | grep -q -E '[[:space:]]paci[ab]sp$' ||
    { echo "main does not sign its return address: no branch protection"; status=1; }
fi
[ "$status" -eq 0 ] || exit 1
if [ "$format" = ELF ]; then
  always="GNU_RELRO, $bindings"
else
  always="HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT"
fi
echo "$program: $always; expected and found: stack protector $protector, control-flow marks" \
  "$cf_protection, checked calls $fortify, branch protection $branch_protection"
