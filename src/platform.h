// What the program asks of the system beyond standard C++ and POSIX, in one place. Which parts
// are there is chosen by the preprocessor from the system's own macros, so that the sources
// build on any POSIX system, and on Windows with mingw-w64, with GCC or Clang and no configure
// step:
// - Linux: the size of a transparent huge page and the advice on pages (huge or small, and
//   faulting in ahead). The mark of a mapping as a stack (MAP_STACK) is taken on every system
//   that defines it, Linux and the BSDs among them.
// - Windows: what each declaration below says it does there. This list is the one place that
//   names them: the page size from the system, standard streams in binary mode, the C runtime's
//   unlocked getc, the tables aligned as PE/COFF objects allow, and a thread's stack that the
//   system maps and guards (map_thread_stack); no page advice (large pages need a privilege that
//   the program does not ask for).
// - Elsewhere each part says below what it does instead. The answers and the exit statuses are
//   the same everywhere, and so are the program's own words; the system's reason in a message
//   (a failed read or write, a refused thread) is the C library's, and another C library (musl,
//   Windows' msvcrt) words it its own way. Only the page advice is missing.
// Covered by tests/platform_test.cpp (against the system's own figures), tests/advice_test.cpp,
// tests/stack_test.cpp and tests/stack_use_test.cpp, and by the builds of make platforms, make
// macos and make windows.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

// The largest alignment that the object format lets static storage ask for: 8 KiB in a PE/COFF
// object (Windows). Elsewhere the format sets no limit that this program meets (ELF takes any
// power of two), so the limit is none.
#if defined(_WIN32)
constexpr std::size_t MOST_STATIC_ALIGNMENT = 8192;
#else
constexpr std::size_t MOST_STATIC_ALIGNMENT = std::numeric_limits<std::size_t>::max();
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

// The stack of a thread that the program starts (stack.cpp), as map_thread_stack leaves it.
struct ThreadStack {
  void *memory;       // what the program mapped, or null where the system maps the stack
  std::size_t bytes;  // the size of that mapping
};

// Gives the thread that `attributes` will start a stack of `bytes` bytes whose lowest page (of
// `page_bytes` bytes) or more is a guard that turns an overflow into a fault.
// - POSIX: maps `bytes` bytes of fresh zero memory, marked as a stack where the system has such a
//   mark (MAP_STACK) and advised to be backed by small pages where it has that advice, so that
//   each page the stack touches costs a small page even where the system backs memory with huge
//   pages unasked; makes its lowest page the guard (PROT_NONE); and gives the rest to the thread
//   (pthread_attr_setstack). Three system calls.
// - Windows: maps nothing. The thread library is given the size (pthread_attr_setstacksize) and
//   passes it to _beginthreadex, without STACK_SIZE_PARAM_IS_A_RESERVATION: Windows maps the
//   stack with the thread, commits the whole size at its start (charged to the system's commit
//   limit; a page takes memory only once touched), keeps a guard page below it, and frees it
//   with the thread. _beginthreadex takes a 32-bit size, so a larger one is refused (EINVAL)
//   rather than cut.
// Returns 0, or the system's error number with nothing left mapped: the memory or the guard
// (ENOMEM, EACCES), or a size that the thread library does not take (EINVAL).
// Pre: bytes a multiple of page_bytes, at least two pages; `attributes` initialised.
int map_thread_stack(pthread_attr_t *attributes, std::size_t bytes, std::size_t page_bytes,
                     ThreadStack *stack);

// Unmaps what map_thread_stack mapped, once the thread that ran on it has ended or never
// started. Does nothing on Windows. Cost: one system call at most.
void unmap_thread_stack(const ThreadStack &stack);
