// What the tests ask of the system beyond POSIX, in one place: tests/system.cpp is the only test
// file with a preprocessor choice of platform, as src/platform.h and .cpp are for the program. On
// Linux (unless the build option CHAINCOUNT_POSIX_HARNESS asks for the POSIX path, so that it is
// run here too) the harness uses memory files, seccomp filters and prctl; elsewhere it launches the
// program with POSIX calls only, and a test that needs a Linux feature skips, naming the feature.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <vector>

// What a test may need that only some systems give.
enum class Feature {
  SeccompFilter,    // a system call made to fail for the program (Linux seccomp)
  HugePageControl,  // transparent huge pages turned off for a process (Linux prctl)
  FullDevice,       // a device that is always full (/dev/full)
  Unbuffered,       // a program's standard output made unbuffered (stdbuf, with glibc)
  PageResidence,    // the advice read back: residence (mincore) and /proc/self/smaps (Linux)
  FailingStream,    // a stdio stream over the test's own read function (fopencookie, funopen)
  RecordSocket,     // a local socket that keeps each write as one record (SOCK_SEQPACKET)
  StackLimit,       // a stack limit (setrlimit) that binds the program as it starts
  ZeroWrite,        // a file whose every write returns 0 (/proc/self/mem across an exec, Linux)
};

// Whether this build of the tests has `feature` for the program under test, its name for a
// skipped test, and what else a skip says: the Linux features (a seccomp filter, prctl, stdbuf,
// a stack limit) do not reach a Windows program under wine (run.h), and are missing there.
bool has_feature(Feature feature);
const char *feature_name(Feature feature);
const char *missing_because(Feature feature);

// Skips the test where `feature` is missing, naming it.
#define SKIP_WITHOUT(feature) \
  if (!has_feature(feature))  \
  GTEST_SKIP() << "needs " << feature_name(feature) << missing_because(feature)

// A file that exists only through the descriptor returned (a memory file, or a temporary file
// removed as soon as it is made), so that nothing is left behind however the test ends; -1 on
// failure. Close-on-exec.
int anonymous_file(const char *name);

// A pipe whose two ends are close-on-exec. Returns whether it was made.
bool close_on_exec_pipe(int fds[2]);

// A pair of connected local sockets, both close-on-exec, that keep each write as one record
// (SOCK_SEQPACKET): a read returns one write whole. Returns whether it was made (RecordSocket).
bool record_socket_pair(int fds[2]);

// For a child between fork and exec; each returns whether it worked, and false where the
// feature is missing:
bool turn_off_huge_pages();  // HugePageControl
// SeccompFilter: every later madvise(MADV_POPULATE_WRITE) fails with EINVAL, as before Linux
// 5.14; every later start of a thread (clone and clone3) fails with EPERM, as under a policy
// that forbids threads; every later mapping marked as a stack (mmap with MAP_STACK) fails with
// ENOMEM, as when memory runs out; every later mprotect of one small page to PROT_NONE (a guard
// page) fails with EACCES.
bool refuse_prefault();
bool refuse_threads();
bool refuse_stack_mapping();
bool refuse_guard_page();

// The path of a device that is always full (FullDevice), or null.
const char *full_device();

// In a child about to start another program: a descriptor open for writing on a file whose every
// write returns 0 once the program has started (ZeroWrite), or -1. It is the child's own
// /proc/self/mem: after the exec, the memory that it named is gone, and Linux writes 0 bytes.
int open_writes_nothing();

// A stream that reads through `read` with `cookie` (FailingStream), or null. `read` returns the
// bytes read, 0 at the end, or -1 with errno set.
std::FILE *stream_over(void *cookie, ssize_t (*read)(void *cookie, char *buffer, std::size_t size));

// The stack of the calling thread, as the thread library gives it: its lowest address and its
// size (PageResidence, with glibc's pthread_getattr_np). Returns whether it could be read.
bool thread_stack(void **low, std::size_t *bytes);

// Which pages of [start, start + bytes), in pages of `page` bytes, are resident in this process
// (PageResidence); empty on failure.
std::vector<bool> resident_pages(void *start, std::size_t bytes, std::size_t page);
