// What the program asks of the system beyond standard C++ and POSIX, in one place. Which parts
// are there is chosen by the preprocessor from the system's own macros, so that the sources
// build on any POSIX system with GCC or Clang and no configure step:
// - Linux: the start data of the auxiliary vector (for the stack that is in use), the size of a
//   transparent huge page, and the advice on pages (huge or small, and faulting in ahead).
// - Elsewhere each part says below what it does instead. The answers, the messages and the exit
//   statuses are the same; only the page advice is missing, and the stack in use is estimated
//   from the argument and environment strings instead of measured.
// Covered by tests/platform_test.cpp (against the system's own figures), tests/stack_test.cpp
// and tests/pages_test.cpp, and by the builds of make platforms and make macos.
#pragma once

#include <cstddef>
#include <cstdint>

// The kernel's number for madvise(MADV_POPULATE_WRITE), Linux 5.14 and later. It is part of the
// kernel's ABI, so it is used where a C library's headers lack the name: the kernel, not the
// header, decides whether the call works, and an older kernel refuses it with EINVAL.
constexpr int LINUX_MADV_POPULATE_WRITE = 23;

// What the system put on the initial stack besides the argument and environment strings, as
// the auxiliary vector gives it: each null where it gives none.
struct StartData {
  const char *file_name = nullptr;        // the program's path (AT_EXECFN)
  const char *platform = nullptr;         // the platform name (AT_PLATFORM)
  const unsigned char *random = nullptr;  // 16 random bytes (AT_RANDOM)
};

// Reads the start data of this process. Returns false where the system has no auxiliary vector
// that the program knows (everywhere but Linux), and *start is then left as it is. Cost: O(1).
bool read_start_data(StartData *start);

// The architectures as the layout of the initial stack tells them apart: x86 (64- and 32-bit,
// which share arch_align_stack), and every other one.
enum Architecture { ARCH_X86, ARCH_OTHER };

// The architecture this program was built for. Cost: O(1).
Architecture this_architecture();

// The largest gap that the kernel leaves, at random, between the argument strings and the data
// below them when it lays out the initial stack, on `arch` with pages of `page_bytes`: on x86
// under 8 KiB whatever the page, then a 16-byte alignment; on every other architecture Linux
// runs on, under one page, then the same alignment. Elsewhere the gap is taken as under one
// page too. Cost: O(1).
std::size_t largest_stack_gap(Architecture arch, std::size_t page_bytes);

// The sizes of this machine's pages, read at each call: the small page from
// sysconf(_SC_PAGESIZE) (4096 where it cannot be read), and the transparent huge page from
// /sys/kernel/mm/transparent_hugepage/hpage_pmd_size, or 0 where it cannot be read (not Linux,
// no transparent huge pages, a size that is not a multiple of the small page): then no page is
// advised huge or small. The program reads them once, in main, and passes them down.
// Cost: one file read.
struct PageSizes {
  std::size_t page;  // a small page
  std::size_t huge;  // a transparent huge page, or 0 for none
};
PageSizes system_page_sizes();

// Advises the kernel to back bytes [start, start + bytes) with huge pages (`huge`) or with small
// ones. Pre: start on a small page. Does nothing where the system has no such advice
// (MADV_HUGEPAGE and MADV_NOHUGEPAGE); a refused call changes nothing but the pages, so it is
// not reported. Cost: one system call.
void advise_huge_pages(void *start, std::size_t bytes, bool huge);

// Asks the kernel to fault in the pages of bytes [start, start + bytes) ahead, for writing,
// instead of one fault each as they are first written. Pre: start on a small page. Does nothing
// but on Linux; a refused call (before Linux 5.14) leaves the pages to fault on demand, and is
// not reported. Cost: one system call.
void prefault_pages(void *start, std::size_t bytes);
