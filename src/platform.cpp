// The system's parts of the program (see platform.h). With platform.h and stack.cpp, the only
// files with a preprocessor choice of platform.
#include "platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <limits>

#if defined(__linux__)
#include <fcntl.h>
#define CHAINCOUNT_LINUX 1
#else
#define CHAINCOUNT_LINUX 0
#endif

// The advice names, from the C library's headers where they are there.
#if CHAINCOUNT_LINUX && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
#define CHAINCOUNT_HUGE_PAGE_ADVICE 1
#else
#define CHAINCOUNT_HUGE_PAGE_ADVICE 0
#endif

namespace {

#if CHAINCOUNT_HUGE_PAGE_ADVICE
// The decimal number at the start of the file at `path`, or 0 where it cannot be read. Reads
// with plain system calls into a buffer on the stack: nothing is allocated.
std::size_t read_number_file(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[std::numeric_limits<std::size_t>::digits10 + 2];  // the largest size, and its line feed
  const ssize_t got = read(fd, text, sizeof text);
  close(fd);
  std::size_t value = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
  return value;
}
#endif

}  // namespace

PageSizes system_page_sizes() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);  // its page, not its allocation granularity (64 KiB), is the page
  const long page = static_cast<long>(info.dwPageSize);
#else
  const long page = sysconf(_SC_PAGESIZE);
#endif
  PageSizes sizes{page > 0 ? static_cast<std::size_t>(page) : 4096, 0};
#if CHAINCOUNT_HUGE_PAGE_ADVICE
  const std::size_t huge_page =
      read_number_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
  if (huge_page > sizes.page && huge_page % sizes.page == 0) sizes.huge_page = huge_page;
#endif
  return sizes;
}

void advise_huge_pages(void *start, std::size_t bytes, bool to_huge) {
#if CHAINCOUNT_HUGE_PAGE_ADVICE
  madvise(start, bytes, to_huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)start, (void)bytes, (void)to_huge;
#endif
}

void prefault_pages(void *start, std::size_t bytes) {
#if CHAINCOUNT_LINUX && defined(MADV_POPULATE_WRITE)
  madvise(start, bytes, MADV_POPULATE_WRITE);
#elif CHAINCOUNT_LINUX
  madvise(start, bytes, LINUX_MADV_POPULATE_WRITE);
#else
  (void)start, (void)bytes;
#endif
}

void use_bytes_on_standard_streams() {
#if defined(_WIN32)
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);  // input, output and error
#endif
}

#if !defined(_WIN32)
void *map_stack(std::size_t bytes) {
  int flags = MAP_PRIVATE | MAP_ANON;
#if defined(MAP_STACK)
  flags |= MAP_STACK;
#endif
  void *const stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (stack == MAP_FAILED) return nullptr;
  advise_huge_pages(stack, bytes, false);
  return stack;
}
#endif
