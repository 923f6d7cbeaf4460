// The system's parts of the program (platform.h), each against the system's own figures read
// apart from the code under test: the page sizes, the start data of the auxiliary vector, and
// the gap's rule for every architecture.
#include "platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>

#include "system.h"

namespace {

TEST(Platform, TheLargestGapFollowsTheArchitecture) {
  const struct {
    Architecture arch;
    std::size_t page, gap;
  } cases[] = {
      // x86: under 8 KiB whatever the page, then 16 bytes of alignment.
      {ARCH_X86, 4096, 8208},
      {ARCH_X86, 16384, 8208},
      {ARCH_X86, 65536, 8208},
      // Every other architecture: under one page, then 16 bytes.
      {ARCH_OTHER, 4096, 4112},
      {ARCH_OTHER, 16384, 16400},
      {ARCH_OTHER, 65536, 65552},
  };
  for (const auto &c : cases)
    EXPECT_EQ(largest_stack_gap(c.arch, c.page), c.gap) << c.arch << ", page " << c.page;
}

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
  EXPECT_EQ(sizes.huge, number_in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
}

// The entries of this process's auxiliary vector, read from /proc/self/auxv: pairs of machine
// words, type then value, ending with type 0. Empty where the file cannot be read.
std::map<unsigned long, std::uintptr_t> auxiliary_vector() {
  std::map<unsigned long, std::uintptr_t> entries;
  std::ifstream file("/proc/self/auxv", std::ios::binary);
  unsigned long pair[2];
  while (file.read(reinterpret_cast<char *>(pair), sizeof pair) && pair[0] != 0)
    entries[pair[0]] = static_cast<std::uintptr_t>(pair[1]);
  return entries;
}

TEST(Platform, TheStartDataIsTheAuxiliaryVectors) {
  SKIP_WITHOUT(Feature::StartData);
  StartData start;
  ASSERT_TRUE(read_start_data(&start));
  const auto entries = auxiliary_vector();
  ASSERT_FALSE(entries.empty()) << "/proc/self/auxv cannot be read";
  // The kernel's numbers for the three entries, part of its ABI.
  constexpr unsigned long PLATFORM = 15, RANDOM = 25, FILE_NAME = 31;
  const auto at = [&](unsigned long type) {
    const auto found = entries.find(type);
    return found == entries.end() ? std::uintptr_t{0} : found->second;
  };
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start.file_name), at(FILE_NAME));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start.platform), at(PLATFORM));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start.random), at(RANDOM));
  EXPECT_NE(at(FILE_NAME), 0u);
  EXPECT_NE(at(RANDOM), 0u);
}

}  // namespace
