// The system's parts of the program (see platform.h). The only file with a preprocessor choice
// of platform.
#include "platform.h"

#include <unistd.h>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#endif

#if defined(__linux__)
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

#if CHAINCOUNT_LINUX
// The text at the address that the auxiliary vector gives for `type`, or null if it gives none.
const char *auxiliary_text(unsigned long type) {
  // getauxval returns every entry as an integer, addresses included.
  return reinterpret_cast<const char *>(getauxval(type));  // NOLINT(performance-no-int-to-ptr)
}
#endif

#if CHAINCOUNT_HUGE_PAGE_ADVICE
// The decimal number at the start of the file at `path`, or 0 where it cannot be read. Reads
// with plain system calls into a buffer on the stack: nothing is allocated.
std::size_t read_number_file(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];
  const ssize_t got = read(fd, text, sizeof text);
  close(fd);
  std::size_t value = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
  return value;
}
#endif

}  // namespace

bool read_start_data(StartData *start) {
#if CHAINCOUNT_LINUX
  start->file_name = auxiliary_text(AT_EXECFN);
  start->platform = auxiliary_text(AT_PLATFORM);
  start->random = reinterpret_cast<const unsigned char *>(auxiliary_text(AT_RANDOM));
  return true;
#else
  (void)start;
  return false;
#endif
}

Architecture this_architecture() {
#if defined(__x86_64__) || defined(__i386__)
  return ARCH_X86;
#else
  return ARCH_OTHER;
#endif
}

std::size_t largest_stack_gap(Architecture arch, std::size_t page_bytes) {
  constexpr std::size_t ALIGNMENT = 16;
  if (arch == ARCH_X86) return (std::size_t{8} << 10) + ALIGNMENT;
  return page_bytes + ALIGNMENT;
}

PageSizes system_page_sizes() {
  const long page = sysconf(_SC_PAGESIZE);
  PageSizes sizes{page > 0 ? static_cast<std::size_t>(page) : 4096, 0};
#if CHAINCOUNT_HUGE_PAGE_ADVICE
  const std::size_t huge = read_number_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
  if (huge > sizes.page && huge % sizes.page == 0) sizes.huge = huge;
#endif
  return sizes;
}

void advise_huge_pages(void *start, std::size_t bytes, bool huge) {
#if CHAINCOUNT_HUGE_PAGE_ADVICE
  madvise(start, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)start, (void)bytes, (void)huge;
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
