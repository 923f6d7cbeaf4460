// The plan of a table's pages and the calls that give it to the system (see pages.h).
#include "pages.h"

#include <cassert>

void mark_pages(std::uint64_t *bitmap, std::size_t first, std::size_t last) {
  assert(first <= last);
  for (std::size_t p = first; p <= last; ++p) bitmap[p / 64] |= std::uint64_t{1} << (p % 64);
}

namespace {

bool marked(const std::uint64_t *bitmap, std::size_t p) {
  return (bitmap[p / 64] >> (p % 64) & 1) != 0;
}

// The marked pages among [from, to). Cost: O((to - from) / 64 + 64).
std::size_t marked_pages(const std::uint64_t *written, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  std::size_t p = from;
  for (; p < to && p % 64 != 0; ++p) count += marked(written, p);
  for (; p + 64 <= to; p += 64)
    for (std::uint64_t bits = written[p / 64]; bits != 0; bits &= bits - 1) ++count;  // a bit each
  for (; p < to; ++p) count += marked(written, p);
  return count;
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

// The table's pages in huge-page stretches of the address space: stretch k holds pages
// [begin(k), end(k)) of the table; the first may start before the table, the last end after it.
struct Stretches {
  std::size_t pages;        // the table's small pages
  std::size_t per_stretch;  // small pages in a stretch
  std::size_t before;       // the pages of the first stretch that lie before the table

  // The stretches that hold a part of the table.
  std::size_t count() const { return (before + pages + per_stretch - 1) / per_stretch; }

  std::size_t begin(std::size_t k) const { return k == 0 ? 0 : k * per_stretch - before; }
  std::size_t end(std::size_t k) const {
    const std::size_t stop = (k + 1) * per_stretch - before;
    return stop < pages ? stop : pages;
  }
  // Whether stretch k lies wholly inside the table and is dense enough. Cost: O(per_stretch / 64).
  bool worth_huge(const std::uint64_t *written, std::size_t k) const {
    if ((k == 0 && before > 0) || (k + 1) * per_stretch - before > pages) return false;
    return dense_enough(marked_pages(written, begin(k), end(k)), per_stretch);
  }
};

}  // namespace

std::size_t plan_pages(const std::uint64_t *written, std::size_t bytes,
                       const PageGeometry &geometry, const PageCalls &calls) {
  assert(geometry.page >= 1);
  assert(geometry.huge_page == 0 ||
         (geometry.huge_page % geometry.page == 0 && geometry.offset % geometry.page == 0 &&
          geometry.offset < geometry.huge_page));
  const std::size_t pages = table_pages(bytes, geometry.page);
  if (geometry.huge_page == 0) {
    prefault_runs(written, 0, pages, calls);
    return 0;
  }
  const Stretches layout{pages, geometry.huge_page / geometry.page,
                         geometry.offset / geometry.page};
  const std::size_t stretches = layout.count();
  std::size_t huge_stretches = 0;
  std::size_t run = 0;  // the first stretch of the current run of stretches with the same advice
  bool run_huge = layout.worth_huge(written, 0);
  for (std::size_t k = 1; k <= stretches; ++k) {
    const bool huge_k = k < stretches && layout.worth_huge(written, k);
    if (k < stretches && huge_k == run_huge) continue;
    const std::size_t first = layout.begin(run);
    const std::size_t end = layout.end(k - 1);
    calls.advise(calls.context, first, end - first, run_huge);
    if (run_huge)
      huge_stretches += k - run;
    else
      prefault_runs(written, first, end, calls);
    run = k;
    run_huge = huge_k;
  }
  return huge_stretches;
}

namespace {

// A table's place in memory, as the context of the calls that advise it.
struct Table {
  char *base;
  std::size_t bytes;
  std::size_t page;
};

// The bytes of pages [first, first + count) of the table, the last page cut at the table's end.
std::size_t span_bytes(const Table &table, std::size_t first, std::size_t count) {
  const std::size_t from = first * table.page;
  const std::size_t to = (first + count) * table.page;
  return (to < table.bytes ? to : table.bytes) - from;
}

void system_advise(void *context, std::size_t first, std::size_t count, bool to_huge) {
  const Table &table = *static_cast<const Table *>(context);
  advise_huge_pages(table.base + first * table.page, span_bytes(table, first, count), to_huge);
}

void system_prefault(void *context, std::size_t first, std::size_t count) {
  const Table &table = *static_cast<const Table *>(context);
  prefault_pages(table.base + first * table.page, count * table.page);
}

}  // namespace

void advise_table(const std::uint64_t *written, void *table, std::size_t bytes,
                  const PageSizes &sizes) {
  assert(reinterpret_cast<std::uintptr_t>(table) % sizes.page == 0);
  Table place{static_cast<char *>(table), bytes, sizes.page};
  const auto address = reinterpret_cast<std::uintptr_t>(table);
  const PageGeometry geometry{sizes.page, sizes.huge_page,
                              sizes.huge_page == 0 ? 0 : address % sizes.huge_page};
  plan_pages(written, bytes, geometry, PageCalls{system_advise, system_prefault, &place});
}
