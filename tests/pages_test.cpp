// The page plan on small bitmaps, without the kernel: which stretches are advised huge or
// small, and which runs of pages are faulted in ahead, for each edge of the bitmap scan; and the
// advice on the real tables, against the pages that the count writes.
#include "pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chaincount.h"
#include "count.h"
#include "helpers.h"
#include "input.h"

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

struct Advised {
  int n;
  int m;
  bool alike;
};

void PrintTo(const Advised &c, std::ostream *os) {
  *os << c.n << " cubes, m " << c.m << (c.alike ? ", alike" : ", random");
}

// Around the chains where a stretch of the counts first turns dense (found by sweeping n: at
// m = 0 and, with rows that span two pages, at m = n/2 and 3n/4), where the (start, label)
// blocks of counts close up at m = 0 and at m = n - 1, and at the thresholds where the written
// pages thin out (m = n - 1, n) or vanish (m > n).
std::vector<Advised> advised_cases() {
  std::vector<Advised> cases;
  const int chains[][2] = {{449, 0},     {450, 0},     {422, 316},      {423, 317},
                           {424, 212},   {425, 212},   {1075, 0},       {1076, 0},
                           {1079, 1078}, {1080, 1079}, {1099, INT_MIN}, {1099, -1},
                           {1099, 1098}, {1099, 1099}, {1099, 1100},    {1099, INT_MAX}};
  for (const auto &chain : chains) cases.push_back({chain[0], chain[1], false});
  for (int n : {450, 1076}) cases.push_back({n, 0, true});
  return cases;
}

class Advice : public testing::TestWithParam<Advised> {};

// One huge-page stretch of a memo table that disagrees with the rule, as text for a message.
std::string stretch_text(const char *table, std::size_t k, bool advised_huge, std::size_t resident,
                         std::size_t per) {
  std::ostringstream text;
  text << table << " stretch " << k << ": advised " << (advised_huge ? "huge" : "small") << ", "
       << resident << " of " << per << " small pages resident; ";
  return text.str();
}

// The address ranges of /proc/self/smaps advised huge (VmFlags "hg").
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> huge_ranges() {
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
  for (const Mapping &mapping : mappings())
    if (mapping.flags.find(" hg ") != std::string::npos)
      ranges.push_back({mapping.start, mapping.end});
  return ranges;
}

// Which small pages of `table` are resident in the calling process. Cost: one system call.
std::vector<bool> resident_in(Extent table) {
  return resident_pages(table.start, table.size, system_page_sizes().page);
}

// The bytes of [from, to) that the address ranges `ranges` cover. Pre: the ranges do not
// overlap, as the mappings of smaps do not.
std::size_t covered(const std::vector<std::pair<std::uintptr_t, std::uintptr_t>> &ranges,
                    std::uintptr_t from, std::uintptr_t to) {
  std::size_t bytes = 0;
  for (const auto &range : ranges) {
    const std::uintptr_t low = range.first > from ? range.first : from;
    const std::uintptr_t high = range.second < to ? range.second : to;
    if (low < high) bytes += high - low;
  }
  return bytes;
}

// Checks the huge-page advice of `table` against the pages written (`after`), with this
// machine's page sizes `sizes`, and marks in *small the pages that lie on small pages: each
// huge page of the address space that lies wholly in the table is advised huge, over the whole
// of it, if and only if it is dense enough; with no huge pages (sizes.huge_page 0) no byte of the
// table is advised huge. Returns what disagrees, as text.
std::string check_stretches(const char *name, Extent table, const std::vector<bool> &after,
                            const PageSizes &sizes, std::vector<bool> *small) {
  const auto base = reinterpret_cast<std::uintptr_t>(table.start);
  const auto advised_huge = huge_ranges();
  if (sizes.huge_page == 0) {
    const std::size_t advised = covered(advised_huge, base, base + table.size);
    if (advised == 0) return "";
    return std::string(name) + ": " + std::to_string(advised) +
           " bytes advised huge on a machine without huge pages; ";
  }
  std::string wrong;
  const std::size_t per = sizes.huge_page / sizes.page;
  for (std::uintptr_t at = (base + sizes.huge_page - 1) / sizes.huge_page * sizes.huge_page;
       at + sizes.huge_page <= base + table.size; at += sizes.huge_page) {
    const std::size_t first = (at - base) / sizes.page;
    std::size_t pages = 0;
    for (std::size_t p = first; p < first + per; ++p) pages += after[p];
    const std::size_t advised_bytes = covered(advised_huge, at, at + sizes.huge_page);
    const bool advised = advised_bytes > 0;
    for (std::size_t p = first; p < first + per; ++p) (*small)[p] = !advised;
    if (advised != dense_enough(pages, per))
      wrong += stretch_text(name, (at - base) / sizes.huge_page, advised, pages, per);
    else if (advised && advised_bytes != sizes.huge_page)
      wrong += std::string(name) + " stretch " + std::to_string((at - base) / sizes.huge_page) +
               ": only " + std::to_string(advised_bytes) + " bytes of it advised huge; ";
  }
  return wrong;
}

// Checks the pages of `table` in the calling process, from the small pages resident after the
// advice and its prefault (`before`) and after the count (`after`), with huge pages off so that
// residence shows the pages written:
// - the huge-page advice, as check_stretches says;
// - no page is faulted in ahead that the count does not write;
// - in the stretches on small pages (every page, without huge pages), every run of written
//   pages long enough to be faulted in ahead was; only shorter runs are left to fault on demand.
// Returns what disagrees, as text.
std::string check_table(const char *name, Extent table, const std::vector<bool> &before,
                        const std::vector<bool> &after) {
  if (before.empty() || after.empty()) return "mincore failed; ";
  std::vector<bool> small(after.size(), true);  // page p lies in a stretch advised small
  const std::string wrong = check_stretches(name, table, after, system_page_sizes(), &small);
  std::size_t unwritten = 0, missed = 0, first_unwritten = 0, first_missed = 0;
  for (std::size_t p = 0; p < after.size(); ++p)
    if (before[p] && !after[p] && unwritten++ == 0) first_unwritten = p;
  // Each run of written pages on small pages, [first, end).
  for (std::size_t first = 0, end = 0; first < after.size(); first = end + 1) {
    end = first;
    while (end < after.size() && small[end] && after[end]) ++end;
    if (end - first < SHORTEST_PREFAULT_RUN) continue;
    for (std::size_t p = first; p < end; ++p)
      if (!before[p] && missed++ == 0) first_missed = p;
  }
  std::ostringstream text;
  if (unwritten > 0)
    text << name << ": " << unwritten << " pages faulted in ahead but not written, the first "
         << first_unwritten << "; ";
  if (missed > 0)
    text << name << ": " << missed << " pages of runs written but not faulted in ahead, the first "
         << first_missed << "; ";
  return wrong + text.str();
}

// Counts `text` in a child of this process with huge pages off and its tables released first,
// then checks the total against `total`, and the advice and the prefault of every page of both
// tables against the pages resident before and after the count. Returns what disagrees, or the
// empty string.
std::string advice_against_residence(const std::string &text, long long total) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!turn_off_huge_pages()) _exit(3);
    std::string wrong;
    for (Extent table : {counts_table(), marks_table()})
      if (madvise(table.start, table.size, MADV_DONTNEED) != 0) wrong = "madvise failed; ";
    char why[REFUSAL_BYTES];
    if (!read_from(text, why, sizeof why)) wrong += why;
    advise_pages(system_page_sizes());
    const std::vector<bool> counts_before = resident_in(counts_table());
    const std::vector<bool> marks_before = resident_in(marks_table());
    const long long counted = total_count();
    if (counted != total)
      wrong += "total " + std::to_string(counted) + ", expected " + std::to_string(total) + "; ";
    wrong += check_table("counts", counts_table(), counts_before, resident_in(counts_table()));
    wrong += check_table("marks", marks_table(), marks_before, resident_in(marks_table()));
    if (write(fds[1], wrong.data(), wrong.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string wrong;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
    wrong.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) wrong += "the child failed";
  return wrong;
}

// The page advice is Linux's, and so is reading it back: where the program under test is the
// portable build, the tests of the advice (made in this process, by the Linux build of the
// count) say nothing about it.
#define SKIP_UNLESS_THE_ADVICE_CAN_BE_CHECKED()                                                    \
  if (program_is_portable())                                                                       \
    GTEST_SKIP() << "the page advice is Linux only; the program under test is the portable build"; \
  SKIP_WITHOUT(Feature::PageResidence);                                                            \
  SKIP_WITHOUT(Feature::HugePageControl)

TEST_P(Advice, MatchesThePagesThatTheCountWritesAndChangesNoCount) {
  SKIP_UNLESS_THE_ADVICE_CAN_BE_CHECKED();
  const Advised &c = GetParam();
  const auto rows = c.alike ? alike_rows(c.n) : random_rows(c.n, 11u * static_cast<unsigned>(c.n));
  EXPECT_EQ(advice_against_residence(input_text(rows, c.m), table_total(rows, c.m)), "");
}

INSTANTIATE_TEST_SUITE_P(Boundaries, Advice, testing::ValuesIn(advised_cases()));

// The huge-page stretches of both memo tables that the kernel holds advised huge, as
// /proc/self/smaps shows them. Each advice covers a whole table, so it shows the last one.
std::size_t stretches_advised_huge(std::size_t huge_page) {
  const auto ranges = huge_ranges();
  std::size_t bytes = 0;
  for (Extent table : {counts_table(), marks_table()}) {
    const auto base = reinterpret_cast<std::uintptr_t>(table.start);
    bytes += covered(ranges, base, base + table.size);
  }
  return bytes / huge_page;
}

TEST(Advice, HugePagesGoWhereTheCountWritesDensely) {
  SKIP_UNLESS_THE_ADVICE_CAN_BE_CHECKED();
  const std::size_t huge_page = system_page_sizes().huge_page;
  if (huge_page == 0) GTEST_SKIP() << "no transparent huge pages on this machine";
  // The count's rows of 1100 counts for the 36 (start, label) blocks, and the marks. For each
  // start label its six blocks lie together, so each of the six runs of blocks may leave a
  // stretch partly written at either end.
  const std::size_t rows = 36 * std::size_t{1100} * 4400, marks = marks_table().size;
  struct {
    const char *what;
    int n, m;
    std::size_t least, most;  // bounds on the number of huge-page stretches advised huge
  } cases[] = {
      {"one cube writes nothing", 1, 0, 0, 0},
      // Well under a huge page of either table is written.
      {"31 cubes", 31, 0, 0, 0},
      {"m above n writes nothing", 1099, 1100, 0, 0},
      // Every label is carried to every cube, so the count writes into rows 1..n-1 of all 36
      // blocks: at least 9/10 of that in huge stretches.
      {"m = 0 on random rows", 1099, 0, rows * 9 / 10 / huge_page, (rows + marks) / huge_page + 12},
      // Only the walk that flips on every cube counts: one label per start and cube, 1/6 of
      // the rows of counts, too thin for a huge page. The marks may be dense.
      {"m = n on random rows", 1099, 1099, 0, marks / huge_page + 1},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(read_text(input_text(random_rows(c.n, 3u), c.m))) << c.what;
    advise_pages(system_page_sizes());
    const std::size_t advised = stretches_advised_huge(huge_page);
    EXPECT_GE(advised, c.least) << c.what;
    EXPECT_LE(advised, c.most) << c.what;
  }
}

}  // namespace
