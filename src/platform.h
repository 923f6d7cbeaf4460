// What the program asks of the system beyond standard C++ and POSIX, in one place. Which parts
// are there is chosen by the preprocessor from the system's own macros, so that the sources
// build on any POSIX system with GCC or Clang and no configure step:
// - Linux: the size of a transparent huge page, the advice on pages (huge or small, and
//   faulting in ahead), and the mark of a mapping as a stack.
// - Elsewhere each part says below what it does instead. The answers, the messages and the exit
//   statuses are the same; only the page advice is missing.
// Covered by tests/platform_test.cpp (against the system's own figures), tests/pages_test.cpp
// and tests/stack_test.cpp, and by the builds of make platforms and make macos.
#pragma once

#include <cstddef>
#include <cstdint>

// The kernel's number for madvise(MADV_POPULATE_WRITE), Linux 5.14 and later. It is part of the
// kernel's ABI, so it is used where a C library's headers lack the name: the kernel, not the
// header, decides whether the call works, and an older kernel refuses it with EINVAL.
constexpr int LINUX_MADV_POPULATE_WRITE = 23;

// The sizes of this machine's pages, read at each call: the small page from
// sysconf(_SC_PAGESIZE) (4096 where it cannot be read), and the transparent huge page from
// /sys/kernel/mm/transparent_hugepage/hpage_pmd_size, or 0 where it cannot be read (not Linux,
// no transparent huge pages, a size that is not a multiple of the small page): then no page is
// advised huge or small. The program reads them once, in main, and passes them down.
// Cost: one file read.
struct PageSizes {
  std::size_t page;       // a small page
  std::size_t huge_page;  // a transparent huge page, or 0 for none
};
PageSizes system_page_sizes();

// Advises the kernel to back bytes [start, start + bytes) with huge pages (`to_huge`) or with small
// ones. Pre: start on a small page. Does nothing where the system has no such advice
// (MADV_HUGEPAGE and MADV_NOHUGEPAGE); a refused call changes nothing but the pages, so it is
// not reported. Cost: one system call.
void advise_huge_pages(void *start, std::size_t bytes, bool to_huge);

// Asks the kernel to fault in the pages of bytes [start, start + bytes) ahead, for writing,
// instead of one fault each as they are first written. Pre: start on a small page. Does nothing
// but on Linux; a refused call (before Linux 5.14) leaves the pages to fault on demand, and is
// not reported. Cost: one system call.
void prefault_pages(void *start, std::size_t bytes);

// Maps `bytes` bytes of fresh zero memory, readable and writable, for a thread's stack: marked as
// a stack where the system has such a mark (MAP_STACK), and advised to be backed by small pages
// where it has that advice, so that each page the stack touches costs a small page, even where
// the system backs memory with huge pages unasked. Returns null, with errno set, where the system
// refuses. Pre: bytes a multiple of the small page. Cost: two system calls.
void *map_stack(std::size_t bytes);
