// The stack that the program's work runs on: a thread of its own, with a stack of the size the
// program asks for, so that the count's recursion, one level per cube, never meets the stack
// limit of the shell (ulimit -s), which binds the main thread only. Covered by
// tests/stack_test.cpp (Linux) and tests/stack_use_test.cpp (every system).
#pragma once

#include <cstddef>

// Bytes of the work's stack, its guard page included: 8 MiB, as compilers give their deepest
// passes. It is several times what the deepest count takes where the frames are largest (clang
// -O0 with AddressSanitizer): tests/stack_test.cpp checks, in every Linux build that CI tests,
// that the count of 1099 cubes fits in an eighth of it. Only the pages that the count touches
// take memory.
constexpr std::size_t WORK_STACK_BYTES = std::size_t{8} << 20;

// Runs work(context) on a thread of its own whose stack is `bytes` bytes, the lowest page of
// which (of `page_bytes` bytes) or more is a guard that turns an overflow into a fault, never a
// silent write past the stack; and waits for it. Who maps and guards the stack is the system's
// part (platform.h's map_thread_stack: the program itself on POSIX, Windows with the thread).
// No other thread runs meanwhile: the caller only waits. The stack is this call's own: it is
// gone before the call returns, whatever the outcome, so nothing that the work leaves on it may
// be used afterwards.
// There are two outcomes. Once the thread has started, the work runs to its end and the call
// returns 0. Otherwise the work never runs, and the call returns the system's error number for
// what could not be had: the stack or its guard (ENOMEM, EACCES), a stack of a size that the
// thread library does not take (EINVAL), or the thread (EAGAIN, EPERM).
// Pre: page_bytes >= 1; bytes a multiple of page_bytes, at least two pages (the guard and one).
// Cost: a thread's start and join and the stack's mapping (map_thread_stack), besides the work.
int run_on_own_stack(void (*work)(void *context), void *context, std::size_t bytes,
                     std::size_t page_bytes);
