// The system's parts of the program (platform.h) against the system's own figures, read apart
// from the code under test: the page sizes. The advice and the stack mapping are checked where
// they are used, by tests/advice_test.cpp and tests/stack_test.cpp.
#include "platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "system.h"

namespace {

// The number in the file at `path`, or 0 where it cannot be read.
std::size_t number_in(const char *path) {
  std::ifstream file(path);
  std::size_t value = 0;
  return file >> value ? value : 0;
}

TEST(Platform, ThePageSizesAreTheSystems) {
  const PageSizes sizes = system_page_sizes();
  EXPECT_EQ(sizes.page, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  // The size that the kernel gives, or 0 where it gives none (no transparent huge pages, or not
  // Linux, which has no such file).
  EXPECT_EQ(sizes.huge_page, number_in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
}

}  // namespace
