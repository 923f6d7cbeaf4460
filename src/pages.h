// The memory pages of a memo table: which huge-page stretches the kernel should back with huge
// pages and which runs of small pages it should fault in ahead, worked out from a bitmap of the
// pages that the count will write, with the page sizes of the machine it runs on; and the one
// place that hands that advice to the system (platform.h). The plan is a pure function of the
// bitmap and the sizes, covered row by row by Pages.* in tests/pages_test.cpp; the advice on
// the real tables, by Advice.* in tests/advice_test.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform.h"

// The smallest small page Linux uses. It sizes the bitmaps, which hold a bit per page for any
// page of this size or larger; every other figure comes from the machine's own page sizes.
constexpr std::size_t PAGE_GRANULE = 4096;
// The huge page that the memo tables are aligned to: 2 MiB, a transparent huge page on x86-64 and
// on arm64 with 4 KiB pages. Where the huge page is larger, the plan takes the table's offset
// within it.
constexpr std::size_t HUGE_PAGE_ALIGNMENT = std::size_t{2} << 20;
// The alignment of the memo tables: that huge page, where the object format allows it
// (platform.h's MOST_STATIC_ALIGNMENT).
constexpr std::size_t TABLE_ALIGNMENT = std::min(HUGE_PAGE_ALIGNMENT, MOST_STATIC_ALIGNMENT);
constexpr std::size_t SHORTEST_PREFAULT_RUN = 2;  // a single page is left to fault on demand

// Pages of `page` bytes in a table of `bytes` bytes, the last one possibly partial.
constexpr std::size_t table_pages(std::size_t bytes, std::size_t page) {
  return (bytes + page - 1) / page;
}
// 64-bit words of a bitmap with one bit per page of a table of `bytes` bytes, for any page of
// PAGE_GRANULE bytes or more.
constexpr std::size_t bitmap_words(std::size_t bytes) {
  return (table_pages(bytes, PAGE_GRANULE) + 63) / 64;
}

// Whether a stretch with `written` of its `stretch_pages` small pages written is worth a huge
// page: at least 7/8 of them, so that the huge page takes at most 8/7 of the memory that small
// pages would.
constexpr bool dense_enough(std::size_t written, std::size_t stretch_pages) {
  return 8 * written >= 7 * stretch_pages;
}

// Sets the bits of pages first..last (both included) in `bitmap`. Pre: first <= last.
// Cost: O(last - first).
void mark_pages(std::uint64_t *bitmap, std::size_t first, std::size_t last);

// The pages of a table in the address space.
struct PageGeometry {
  std::size_t page;       // bytes of a small page
  std::size_t huge_page;  // bytes of a huge page, a multiple of `page`; 0 where there are none
  std::size_t offset;     // where the table starts within its huge page: a multiple of `page`,
                          // below `huge_page` (0 where there are none)
};

// What to do with the pages of a table, one call at a time: advise pages
// [first, first + count) to be huge or small, or fault them in ahead.
struct PageCalls {
  void (*advise)(void *context, std::size_t first, std::size_t count, bool to_huge);
  void (*prefault)(void *context, std::size_t first, std::size_t count);
  void *context;
};

// Plans the pages of a table of `bytes` bytes laid out as `geometry` says, whose written pages
// are marked in `written` (one bit a small page; marks past the table's last page do not count).
// The stretches are the huge pages of the address space that hold a part of the table. Each
// stretch that lies wholly in the table and is dense_enough is advised huge, every other one
// small; consecutive stretches with the same advice take one advise call, the first of them
// starting at the table's first page and the last ending at its last. In the stretches advised
// small, each run of at least SHORTEST_PREFAULT_RUN marked pages is faulted in ahead, one call a
// run; a run never crosses into a huge stretch. Dense stretches are left to fault on demand, one
// fault a huge page. Without huge pages (geometry.huge_page 0) nothing is advised and every such
// run of the table is faulted in ahead. Returns the number of stretches advised huge. Pre:
// geometry.page >= 1; `written` holds table_pages(bytes, geometry.page) bits. Cost: O(pages / 64),
// plus O(64) per word with a mark in small stretches, plus the calls.
std::size_t plan_pages(const std::uint64_t *written, std::size_t bytes,
                       const PageGeometry &geometry, const PageCalls &calls);

// Gives the system the plan_pages advice for the table at `table` (on a small page), with the
// machine's page sizes `sizes`.
void advise_table(const std::uint64_t *written, void *table, std::size_t bytes,
                  const PageSizes &sizes);
