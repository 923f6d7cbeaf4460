// The advice that count.cpp's advise_pages gives on the real tables, read back from the kernel
// against the pages that the count writes: which stretches are advised huge, and which small
// pages are faulted in ahead.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chaincount.h"
#include "count.h"
#include "helpers.h"
#include "input.h"
#include "pages.h"

namespace {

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

// The page advice is Linux's, and so is reading it back: where the program under test is a
// build without it (the portable one, or Windows), the tests of the advice (made in this
// process, by the Linux build of the count) say nothing about it.
#define SKIP_UNLESS_THE_ADVICE_CAN_BE_CHECKED()                                       \
  if (program_lacks_page_advice())                                                    \
    GTEST_SKIP() << "the page advice is Linux only; the program under test has none"; \
  SKIP_WITHOUT(Feature::PageResidence);                                               \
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
