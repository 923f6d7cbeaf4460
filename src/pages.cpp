// The plan of a table's pages and the calls that give it to the kernel (see pages.h).
#include "pages.h"

#include <sys/mman.h>

void mark_pages(std::uint64_t *bitmap, std::size_t first, std::size_t last) {
  for (std::size_t p = first; p <= last; ++p) bitmap[p / 64] |= std::uint64_t{1} << (p % 64);
}

namespace {

bool marked(const std::uint64_t *bitmap, std::size_t page) {
  return (bitmap[page / 64] >> (page % 64) & 1) != 0;
}

// Whether stretch k of a table of `pages` small pages is advised huge: it lies wholly inside
// the table and is dense enough. Cost: O(PAGES_PER_STRETCH / 64).
bool huge_stretch(const std::uint64_t *written, std::size_t k, std::size_t pages) {
  if ((k + 1) * PAGES_PER_STRETCH > pages) return false;
  std::size_t count = 0;
  for (std::size_t w = k * PAGES_PER_STRETCH / 64; w < (k + 1) * PAGES_PER_STRETCH / 64; ++w)
    for (std::uint64_t bits = written[w]; bits != 0; bits &= bits - 1) ++count;  // one per bit
  return dense_enough(count);
}

// Faults in ahead each run of at least SHORTEST_PREFAULT_RUN pages marked among pages
// [from, to). Words without a mark are passed over whole. Cost: O((to - from) / 64), plus
// O(64) per word with a mark.
void prefault_runs(const std::uint64_t *written, std::size_t from, std::size_t to,
                   const PageCalls &calls) {
  std::size_t first = from, count = 0;  // the run of marked pages being gathered
  auto close_run = [&] {
    if (count >= SHORTEST_PREFAULT_RUN) calls.prefault(calls.context, first, count);
    count = 0;
  };
  for (std::size_t p = from; p < to; ++p) {
    if (p % 64 == 0 && written[p / 64] == 0) {  // a word without a mark: skip to the next one
      close_run();
      p += 63;
      continue;
    }
    if (!marked(written, p)) {
      close_run();
      continue;
    }
    if (count++ == 0) first = p;
  }
  close_run();
}

}  // namespace

std::size_t plan_pages(const std::uint64_t *written, std::size_t bytes, const PageCalls &calls) {
  const std::size_t pages = table_pages(bytes);
  const std::size_t stretches = (pages + PAGES_PER_STRETCH - 1) / PAGES_PER_STRETCH;
  std::size_t huge = 0;
  std::size_t run = 0;  // the first stretch of the current run of stretches with the same advice
  bool run_huge = huge_stretch(written, 0, pages);
  for (std::size_t k = 1; k <= stretches; ++k) {
    const bool huge_k = k < stretches && huge_stretch(written, k, pages);
    if (k < stretches && huge_k == run_huge) continue;
    const std::size_t first = run * PAGES_PER_STRETCH;
    const std::size_t end = k < stretches ? k * PAGES_PER_STRETCH : pages;
    calls.advise(calls.context, first, end - first, run_huge);
    if (run_huge)
      huge += k - run;
    else
      prefault_runs(written, first, end, calls);
    run = k;
    run_huge = huge_k;
  }
  return huge;
}

namespace {

// A table's place in memory, as the context of the calls that advise it.
struct Table {
  char *base;
  std::size_t bytes;
};

// The bytes of pages [first, first + count) of the table, the last page cut at the table's end.
std::size_t span_bytes(const Table &table, std::size_t first, std::size_t count) {
  const std::size_t from = first * PAGE_BYTES;
  const std::size_t to = (first + count) * PAGE_BYTES;
  return (to < table.bytes ? to : table.bytes) - from;
}

void kernel_advise(void *context, std::size_t first, std::size_t count, bool huge) {
  const Table &table = *static_cast<const Table *>(context);
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  madvise(table.base + first * PAGE_BYTES, span_bytes(table, first, count),
          huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)table, (void)first, (void)count, (void)huge;
#endif
}

void kernel_prefault(void *context, std::size_t first, std::size_t count) {
  const Table &table = *static_cast<const Table *>(context);
#if defined(MADV_POPULATE_WRITE)
  madvise(table.base + first * PAGE_BYTES, count * PAGE_BYTES, MADV_POPULATE_WRITE);
#else
  (void)table, (void)first, (void)count;
#endif
}

}  // namespace

std::size_t advise_table(const std::uint64_t *written, void *table, std::size_t bytes) {
  Table place{static_cast<char *>(table), bytes};
  return plan_pages(written, bytes, PageCalls{kernel_advise, kernel_prefault, &place});
}
