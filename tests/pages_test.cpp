// The page plan on small bitmaps, without the kernel: which stretches are advised huge or
// small, and which runs of pages are faulted in ahead, for each edge of the bitmap scan. The
// advice on the real tables is tested in advice_test.cpp.
#include "pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "helpers.h"

namespace {

constexpr std::size_t KIB = 1024, MIB = 1024 * KIB;
// The three layouts of the rows: x86-64 and arm64 with 4 KiB pages, and arm64 kernels with
// 16 KiB and 64 KiB pages; each table at the start of a huge page unless a row says otherwise.
constexpr PageGeometry PAGES_4K = {4 * KIB, 2 * MIB, 0};
constexpr PageGeometry PAGES_16K = {16 * KIB, 32 * MIB, 0};
constexpr PageGeometry PAGES_64K = {64 * KIB, 512 * MIB, 0};
constexpr std::size_t PAGE = PAGES_4K.page;  // a small page of the 4 KiB rows
constexpr std::size_t PER_STRETCH =
    PAGES_4K.huge_page / PAGES_4K.page;  // 512 small pages in a huge one

// The number of words at a partial last word: 600 pages take 10 words, not 9.
static_assert(bitmap_words(600 * PAGE_GRANULE) == 10, "a bitmap's last word is partial");

struct Plan {
  const char *name;
  std::size_t bytes;                                        // the table's size
  std::vector<std::pair<std::size_t, std::size_t>> marked;  // pages first..last, both included
  std::vector<std::string> calls;  // in order: "huge F+C", "small F+C", "prefault F+C"
  std::size_t huge_stretches;      // stretches advised huge
  PageGeometry geometry = PAGES_4K;
};

// `geometry` with the table starting `offset` bytes into its huge page.
constexpr PageGeometry at_offset(PageGeometry geometry, std::size_t offset) {
  return PageGeometry{geometry.page, geometry.huge_page, offset};
}

void PrintTo(const Plan &plan, std::ostream *os) {
  *os << plan.name;
}

std::string span(std::size_t first, std::size_t count) {
  return std::to_string(first) + "+" + std::to_string(count);
}

const std::size_t TABLE_OF_600_PAGES = 600 * PAGE;  // one whole stretch and 88 pages of a second

const Plan PLANS[] = {
    {"nothing marked", TABLE_OF_600_PAGES, {}, {"small " + span(0, 600)}, 0},
    {"a single page is left to fault on demand",
     TABLE_OF_600_PAGES,
     {{5, 5}},
     {"small " + span(0, 600)},
     0},
    {"a run of two",
     TABLE_OF_600_PAGES,
     {{10, 11}},
     {"small " + span(0, 600), "prefault " + span(10, 2)},
     0},
    {"a run that ends at a word's last bit",
     TABLE_OF_600_PAGES,
     {{62, 63}},
     {"small " + span(0, 600), "prefault " + span(62, 2)},
     0},
    {"a run that starts at a word's first bit",
     TABLE_OF_600_PAGES,
     {{64, 65}},
     {"small " + span(0, 600), "prefault " + span(64, 2)},
     0},
    {"a run across two words",
     TABLE_OF_600_PAGES,
     {{63, 64}},
     {"small " + span(0, 600), "prefault " + span(63, 2)},
     0},
    {"a run at a word's end, then an empty word",
     TABLE_OF_600_PAGES,
     {{62, 63}, {128, 129}},
     {"small " + span(0, 600), "prefault " + span(62, 2), "prefault " + span(128, 2)},
     0},
    {"a run of one whole word",
     TABLE_OF_600_PAGES,
     {{128, 191}},
     {"small " + span(0, 600), "prefault " + span(128, 64)},
     0},
    {"runs on both sides of empty words",
     TABLE_OF_600_PAGES,
     {{10, 11}, {300, 302}},
     {"small " + span(0, 600), "prefault " + span(10, 2), "prefault " + span(300, 3)},
     0},
    {"a single page after an empty word",
     TABLE_OF_600_PAGES,
     {{10, 11}, {200, 200}, {260, 261}},
     {"small " + span(0, 600), "prefault " + span(10, 2), "prefault " + span(260, 2)},
     0},
    {"a run at the table's end",
     TABLE_OF_600_PAGES,
     {{598, 599}},
     {"small " + span(0, 600), "prefault " + span(598, 2)},
     0},
    {"a table that ends inside a page",
     599 * PAGE + 100,
     {{597, 599}},
     {"small " + span(0, 600), "prefault " + span(597, 3)},
     0},
    {"marks past the table's last page are not faulted in",
     TABLE_OF_600_PAGES,
     {{598, 610}},
     {"small " + span(0, 600), "prefault " + span(598, 2)},
     0},
    {"exactly 7/8 of a stretch is huge",
     2 * PER_STRETCH *PAGE,
     {{0, 7 * PER_STRETCH / 8 - 1}},
     {"huge " + span(0, PER_STRETCH), "small " + span(PER_STRETCH, PER_STRETCH)},
     1},
    {"one page fewer than 7/8 stays small",
     2 * PER_STRETCH *PAGE,
     {{0, 7 * PER_STRETCH / 8 - 2}},
     {"small " + span(0, 2 * PER_STRETCH), "prefault " + span(0, 7 * PER_STRETCH / 8 - 1)},
     0},
    {"7/8 in pieces is huge",
     2 * PER_STRETCH *PAGE,
     {{0, 3 * PER_STRETCH / 8 - 1}, {PER_STRETCH / 2, PER_STRETCH - 1}},
     {"huge " + span(0, PER_STRETCH), "small " + span(PER_STRETCH, PER_STRETCH)},
     1},
    {"a dense stretch that runs past the table is small",
     (PER_STRETCH + 500) * PAGE,
     {{PER_STRETCH, PER_STRETCH + 499}},
     {"small " + span(0, PER_STRETCH + 500), "prefault " + span(PER_STRETCH, 500)},
     0},
    {"stretches with the same advice take one call",
     3 * PER_STRETCH *PAGE,
     {{0, 2 * PER_STRETCH - 1}},
     {"huge " + span(0, 2 * PER_STRETCH), "small " + span(2 * PER_STRETCH, PER_STRETCH)},
     2},
    {"a huge stretch between small ones",
     3 * PER_STRETCH *PAGE,
     {{PER_STRETCH - 2, 2 * PER_STRETCH + 1}},
     {"small " + span(0, PER_STRETCH), "prefault " + span(PER_STRETCH - 2, 2),
      "huge " + span(PER_STRETCH, PER_STRETCH), "small " + span(2 * PER_STRETCH, PER_STRETCH),
      "prefault " + span(2 * PER_STRETCH, 2)},
     1},
    // Found by the mutation pass: a whole stretch at the table's very end, and the count of
    // stretches at a partial last one.
    {"a table of exactly one stretch, all marked",
     PER_STRETCH *PAGE,
     {{0, PER_STRETCH - 1}},
     {"huge " + span(0, PER_STRETCH)},
     1},
    {"a dense stretch, then a partial one",
     TABLE_OF_600_PAGES,
     {{0, PER_STRETCH - 1}},
     {"huge " + span(0, PER_STRETCH), "small " + span(PER_STRETCH, 88)},
     1},
    // 16 KiB pages, 32 MiB huge pages: 2048 small pages a stretch.
    {"16K: a stretch larger than the table is small",
     600 * 16 * KIB,
     {{0, 599}},
     {"small " + span(0, 600), "prefault " + span(0, 600)},
     0,
     PAGES_16K},
    {"16K: a table that starts inside a stretch",
     (128 + 2048 + 100) * 16 * KIB,
     {{0, 127}, {128, 2175}, {2176, 2199}},
     {"small " + span(0, 128), "prefault " + span(0, 128), "huge " + span(128, 2048),
      "small " + span(2176, 100), "prefault " + span(2176, 24)},
     1,
     at_offset(PAGES_16K, 30 * MIB)},
    {"16K: exactly 7/8 of a stretch after a partial one is huge",
     (128 + 2048) * 16 * KIB,
     {{128, 128 + 1792 - 1}},
     {"small " + span(0, 128), "huge " + span(128, 2048)},
     1,
     at_offset(PAGES_16K, 30 * MIB)},
    {"16K: one page fewer than 7/8 after a partial stretch stays small",
     (128 + 2048) * 16 * KIB,
     {{129, 128 + 1792 - 1}},
     {"small " + span(0, 2176), "prefault " + span(129, 1791)},
     0,
     at_offset(PAGES_16K, 30 * MIB)},
    // 64 KiB pages, 512 MiB huge pages: 8192 small pages a stretch, and a table 2 MiB into one
    // starts 32 pages in, inside a word of the bitmap.
    {"64K: the whole table inside one stretch is small",
     484000000,
     {{0, 7385}},
     {"small " + span(0, 7386), "prefault " + span(0, 7386)},
     0,
     at_offset(PAGES_64K, 2 * MIB)},
    {"64K: a table across two stretches, neither whole, takes one call",
     64 * 64 * KIB,
     {{10, 40}},
     {"small " + span(0, 64), "prefault " + span(10, 31)},
     0,
     at_offset(PAGES_64K, 510 * MIB)},
    {"64K: exactly 7/8 of a stretch that starts inside a word is huge",
     (8160 + 8192 + 10) * 64 * KIB,
     {{8160, 8160 + 7168 - 1}, {16352, 16353}},
     {"small " + span(0, 8160), "huge " + span(8160, 8192), "small " + span(16352, 10),
      "prefault " + span(16352, 2)},
     1,
     at_offset(PAGES_64K, 2 * MIB)},
    {"64K: one page fewer than 7/8, starting inside a word, stays small",
     (8160 + 8192 + 10) * 64 * KIB,
     {{8161, 8160 + 7168 - 1}},
     {"small " + span(0, 8160 + 8192 + 10), "prefault " + span(8161, 7167)},
     0,
     at_offset(PAGES_64K, 2 * MIB)},
    {"64K: the marks in a stretch's first and last partial words are counted",
     16362 * 64 * KIB,
     {{8192, 15327}, {16320, 16351}},
     {"small " + span(0, 8160), "huge " + span(8160, 8192), "small " + span(16352, 10)},
     1,
     at_offset(PAGES_64K, 2 * MIB)},
    {"64K: a partial first stretch, all marked, stays small",
     8243 * 64 * KIB,
     {{0, 8159}},
     {"small " + span(0, 8243), "prefault " + span(0, 8160)},
     0,
     at_offset(PAGES_64K, 2 * MIB)},
    // Without huge pages nothing is advised; every run is faulted in ahead.
    {"no huge pages: only the prefault",
     TABLE_OF_600_PAGES,
     {{0, 511}, {520, 520}, {590, 599}},
     {"prefault " + span(0, 512), "prefault " + span(590, 10)},
     0,
     PageGeometry{4 * KIB, 0, 0}},
};

class Pages : public testing::TestWithParam<Plan> {};

TEST_P(Pages, PlansTheAdviceAndThePrefault) {
  const Plan &plan = GetParam();
  // Exactly as many words as the table's pages take: AddressSanitizer sees a read past them.
  std::vector<std::uint64_t> written((table_pages(plan.bytes, plan.geometry.page) + 63) / 64, 0);
  for (const auto &run : plan.marked) mark_pages(written.data(), run.first, run.second);
  std::vector<std::string> calls;
  const PageCalls record{[](void *context, std::size_t first, std::size_t count, bool to_huge) {
                           static_cast<std::vector<std::string> *>(context)->push_back(
                               (to_huge ? "huge " : "small ") + span(first, count));
                         },
                         [](void *context, std::size_t first, std::size_t count) {
                           static_cast<std::vector<std::string> *>(context)->push_back(
                               "prefault " + span(first, count));
                         },
                         &calls};
  EXPECT_EQ(plan_pages(written.data(), plan.bytes, plan.geometry, record), plan.huge_stretches);
  EXPECT_EQ(calls, plan.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, Pages, testing::ValuesIn(PLANS), case_name<Plan>);

}  // namespace
