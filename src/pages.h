// The memory pages of a memo table: which 2 MiB stretches the kernel should back with huge pages
// and which runs of small pages it should fault in ahead, worked out from a bitmap of the pages
// that the count will write, and the one place that passes that advice to the kernel.
// The plan is a pure function of the bitmap, covered row by row by Pages.* in
// tests/pages_test.cpp, beside the advice on the real tables (Advice.*).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t PAGE_BYTES = 4096;                     // a small page
constexpr std::size_t STRETCH_BYTES = std::size_t{2} << 20;  // a huge page (x86-64, arm64)
constexpr std::size_t PAGES_PER_STRETCH = STRETCH_BYTES / PAGE_BYTES;  // 512
constexpr std::size_t SHORTEST_PREFAULT_RUN = 2;  // a single page is left to fault on demand

// Small pages in a table of `bytes` bytes, the last one possibly partial.
constexpr std::size_t table_pages(std::size_t bytes) {
  return (bytes + PAGE_BYTES - 1) / PAGE_BYTES;
}
// 64-bit words of a bitmap with one bit per small page of a table of `bytes` bytes.
constexpr std::size_t bitmap_words(std::size_t bytes) {
  return (table_pages(bytes) + 63) / 64;
}

// Whether a stretch with `written` of its PAGES_PER_STRETCH small pages written is worth a huge
// page: at least 7/8 of them, so that the huge page takes at most 8/7 of the memory that small
// pages would.
constexpr bool dense_enough(std::size_t written) {
  return 8 * written >= 7 * PAGES_PER_STRETCH;
}

// Sets the bits of pages first..last (both included) in `bitmap`. Cost: O(last - first).
void mark_pages(std::uint64_t *bitmap, std::size_t first, std::size_t last);

// What to do with the pages of a table, one call at a time: advise pages
// [first, first + count) to be huge or small, or fault them in ahead.
struct PageCalls {
  void (*advise)(void *context, std::size_t first, std::size_t count, bool huge);
  void (*prefault)(void *context, std::size_t first, std::size_t count);
  void *context;
};

// Plans the pages of a table of `bytes` bytes whose written pages are marked in `written`
// (nothing is marked past the table's last page that counts). Each stretch that lies wholly in
// the table and is dense_enough is advised huge, every other one small; consecutive stretches
// with the same advice take one advise call, the last of them ending at the table's last page.
// In the stretches advised small, each run of at least SHORTEST_PREFAULT_RUN marked pages is
// faulted in ahead, one call a run; a run never crosses into a huge stretch. Dense stretches
// are left to fault on demand, one fault a huge page. Returns the number of stretches advised
// huge. Cost: O(pages / 64), plus O(64) per word with a mark in small stretches, plus the calls.
std::size_t plan_pages(const std::uint64_t *written, std::size_t bytes, const PageCalls &calls);

// Gives the kernel the plan_pages advice for the table at `table` (on a huge-page boundary).
// A failed call changes nothing but the pages, so it is not reported: without transparent huge
// pages or MADV_POPULATE_WRITE (before Linux 5.14) the pages fault on demand, as the system
// decides. Returns the number of stretches advised huge.
std::size_t advise_table(const std::uint64_t *written, void *table, std::size_t bytes);
