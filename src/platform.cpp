// The system's parts of the program (see platform.h). With platform.h, the only file with a
// preprocessor choice of platform.
#include "platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cerrno>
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

#if defined(_WIN32)
int map_thread_stack(pthread_attr_t *attributes, std::size_t bytes, std::size_t page_bytes,
                     ThreadStack *stack) {
  (void)page_bytes;  // the system picks the guard
  if (bytes > std::numeric_limits<unsigned>::max()) return EINVAL;
  *stack = {nullptr, bytes};
  return pthread_attr_setstacksize(attributes, bytes);
}

void unmap_thread_stack(const ThreadStack &stack) {
  (void)stack;  // the stack went with the thread
}
#else
int map_thread_stack(pthread_attr_t *attributes, std::size_t bytes, std::size_t page_bytes,
                     ThreadStack *stack) {
  int flags = MAP_PRIVATE | MAP_ANON;
#if defined(MAP_STACK)
  flags |= MAP_STACK;
#endif
  void *const memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (memory == MAP_FAILED) return errno;
  advise_huge_pages(memory, bytes, false);
  char *const low = static_cast<char *>(memory);
  int error = mprotect(low, page_bytes, PROT_NONE) == 0 ? 0 : errno;  // the guard page
  if (error == 0) error = pthread_attr_setstack(attributes, low + page_bytes, bytes - page_bytes);
  if (error != 0) {
    munmap(memory, bytes);
    return error;
  }
  *stack = {memory, bytes};
  return 0;
}

void unmap_thread_stack(const ThreadStack &stack) {
  munmap(stack.memory, stack.bytes);
}
#endif
