// What the program asks of the system beyond standard C++ and POSIX, in one place. Which parts
// are there is chosen by the preprocessor from the system's own macros, so that the sources
// build on any POSIX system, and on Windows with mingw-w64, with GCC or Clang and no configure
// step:
// - Linux: the size of a transparent huge page, the advice on pages (huge or small, and
//   faulting in ahead), and the mark of a mapping as a stack.
// - Windows: the page size from the system, standard streams in binary mode, the C runtime's
//   unlocked getc, and the tables aligned as PE/COFF objects allow; no page advice (large pages
//   need a privilege that the program does not ask for), and no stack of the program's own
//   mapping (stack.cpp).
// - Elsewhere each part says below what it does instead. The answers, the messages and the exit
//   statuses are the same; only the page advice is missing.
// Covered by tests/platform_test.cpp (against the system's own figures), tests/advice_test.cpp
// and tests/stack_test.cpp, and by the builds of make platforms, make macos and make windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The largest alignment that static storage may ask for: 8 KiB in a PE/COFF object (Windows);
// ELF and Mach-O allow more, and 2 MiB, a huge page on x86-64, is all that the tables ask for.
#if defined(_WIN32)
constexpr std::size_t MOST_STATIC_ALIGNMENT = 8192;
#else
constexpr std::size_t MOST_STATIC_ALIGNMENT = std::size_t{2} << 20;
#endif

// The next byte of `file`, as getc gives it, without taking the stream's lock: for a stream that
// one thread alone reads, so that no byte costs a lock. Cost: O(1).
inline int next_byte(std::FILE *file) {
#if defined(_WIN32)
  return _getc_nolock(file);
#else
  return getc_unlocked(file);
#endif
}

// Makes standard input, output and error carry their bytes as they are. On Windows it puts them
// in binary mode: in text mode a Ctrl-Z (0x1a) read would end the input and each line feed
// written would become CR LF. Elsewhere streams carry bytes already, and it does nothing.
// Pre: nothing has been read or written yet. Cost: three calls at most.
void use_bytes_on_standard_streams();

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

#if !defined(_WIN32)
// Maps `bytes` bytes of fresh zero memory, readable and writable, for a thread's stack: marked as
// a stack where the system has such a mark (MAP_STACK), and advised to be backed by small pages
// where it has that advice, so that each page the stack touches costs a small page, even where
// the system backs memory with huge pages unasked. Returns null, with errno set, where the system
// refuses. Not on Windows, where the system maps each thread's stack itself (stack.cpp).
// Pre: bytes a multiple of the small page. Cost: two system calls.
void *map_stack(std::size_t bytes);
#endif
