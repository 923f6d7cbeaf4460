// The reader and the count in one process, over every small chain: each cube's row is one of
// the 15 ways to pair the labels 1..6 into opposite faces.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chaincount.h"
#include "input.h"
#include "pages.h"
#include "reference.h"
#include "stack.h"
#include "text.h"

namespace {

// Reads `text` with read_input into the tables, with why[0..size) for a refusal. Returns whether
// it was accepted.
bool read_from(const std::string &text, char *why, std::size_t size) {
  std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  const bool ok = read_input(in, why, size);
  std::fclose(in);
  return ok;
}

// Reads `text`, which must be accepted, into the tables. Returns whether it was.
bool read_text(const std::string &text) {
  char why[256];
  const bool ok = read_from(text, why, sizeof why);
  EXPECT_TRUE(ok) << why;
  return ok;
}

// Reads `text` with read_input and, if it is accepted, returns the total of the six counts.
long long count_text(const std::string &text) {
  if (!read_text(text)) return -1;
  const long long total = total_count();
  forget_counts();
  return total;
}

// One row for each of the 15 pairings: values 1-6, 2-4 and 3-5 are opposite.
std::vector<Row> pairings() {
  std::vector<Row> rows;
  Row p = {1, 2, 3, 4, 5, 6};
  do {
    // Keep one row per pairing: each pair listed smaller label first, pairs by their first label.
    if (p[0] < p[5] && p[1] < p[3] && p[2] < p[4] && p[0] < p[1] && p[1] < p[2]) rows.push_back(p);
  } while (std::next_permutation(p.begin(), p.end()));
  return rows;
}

TEST(Count, EveryPairingIsFound) {
  EXPECT_EQ(pairings().size(), 15u);
}

TEST(Count, EveryChainOfUpToThreeCubes) {
  const auto all = pairings();
  for (int n = 1; n <= 3; ++n) {
    std::vector<int> pick(n, 0);
    for (;;) {
      std::vector<Row> rows(pick.size());
      for (std::size_t d = 0; d < pick.size(); ++d) rows[d] = all[pick[d]];
      for (int m = -1; m <= n + 1; ++m)
        ASSERT_EQ(count_text(input_text(rows, m)), naive_total(rows, m)) << input_text(rows, m);
      int d = 0;
      while (d < n && ++pick[d] == 15) pick[d++] = 0;
      if (d == n) break;
    }
  }
}

TEST(Count, EveryRowOrderOfOneCubeBeforeAFixedOne) {
  Row p = {1, 2, 3, 4, 5, 6};
  do {
    const std::vector<Row> rows = {p, Row{3, 1, 6, 5, 2, 4}};
    for (int m = 0; m <= 2; ++m) ASSERT_EQ(count_text(input_text(rows, m)), naive_total(rows, m));
  } while (std::next_permutation(p.begin(), p.end()));
}

TEST(Count, ASecondInputInTheSameProcessStartsAfresh) {
  // Past 64 flips the marks of a state lie beyond the first word of its marks; m close to n
  // sets marks at every flip count up to m.
  const struct {
    int n, m;
    std::uint32_t seed;
  } inputs[] = {{70, 68, 1}, {70, 68, 2}, {70, 68, 2}, {130, 129, 3}, {70, 66, 4}, {1, 0, 5}};
  for (const auto &c : inputs) {
    const auto rows = random_rows(c.n, c.seed);
    EXPECT_EQ(count_text(input_text(rows, c.m)), table_total(rows, c.m))
        << c.n << " cubes, m " << c.m << ", seed " << c.seed;
  }
}

// Reads `text` with a buffer of exactly `size` bytes for the refusal, and returns what is in it.
std::string refusal_in(const std::string &text, std::size_t size) {
  std::unique_ptr<char[]> why(new char[size]);
  EXPECT_FALSE(read_from(text, why.get(), size));
  return std::string(why.get(), strnlen(why.get(), size));
}

TEST(Messages, ARefusalCutToAnyBufferIsTheStartOfTheWholeOne) {
  // Each buffer is exactly its size, so that AddressSanitizer sees a write past its end.
  const std::string inputs[] = {
      "1 -" + std::string(40, '7') + "e99999999",       // a quote cut in two pieces
      "1 0\n1 " + std::string(50, '1') + " 3 4 5 6\n",  // a value shown by its count of digits
      "1 0\n1 1 1 2 3 4\n",                             // a repeat with what is missing
      "2 0\n1 2 3 4 5 6\n",                             // the end of the input
  };
  for (const std::string &input : inputs) {
    const std::string whole = refusal_in(input, 512);
    for (std::size_t size = 1; size <= whole.size() + 1; ++size) {
      const std::string cut = refusal_in(input, size);
      ASSERT_LT(cut.size(), size) << "not NUL-terminated in " << size << " bytes: " << whole;
      EXPECT_EQ(cut, whole.substr(0, size - 1)) << size << " bytes";
    }
  }
}

TEST(Messages, AQuoteInAnyBufferStaysInsideIt) {
  const std::string token = "a'b\\c\x7f d";
  for (std::size_t size = 0; size <= 32; ++size) {
    std::unique_ptr<char[]> out(new char[size]);
    const std::size_t length = quote(token.data(), token.size(), out.get(), size);
    if (size == 0) continue;
    ASSERT_EQ(std::strlen(out.get()), length) << size << " bytes";
    ASSERT_LT(length, size) << size << " bytes";
    if (size >= 3) {
      EXPECT_TRUE(out[0] == '\'' && out[length - 1] == '\'') << out.get();
    } else {
      EXPECT_STREQ(out.get(), "") << size << " bytes: no room for a quote";
    }
  }
}

struct Advised {
  int n;
  int m;
  bool alike;
};

void PrintTo(const Advised &c, std::ostream *os) {
  *os << c.n << " cubes, m " << c.m << (c.alike ? ", alike" : ", random");
}

// Around the sizes where a stretch of the counts first turns dense (found by sweeping n: at
// m = 0 and, with rows that span two pages, at m = n/2 and 3n/4), where the (start, label)
// blocks of counts close up at m = 0 and at m = n - 1, and at the thresholds where the written
// pages thin out (m = n - 1, n) or vanish (m > n).
std::vector<Advised> advised_cases() {
  std::vector<Advised> cases;
  const int sizes[][2] = {{449, 0},     {450, 0},     {422, 316},      {423, 317},
                          {424, 212},   {425, 212},   {1075, 0},       {1076, 0},
                          {1079, 1078}, {1080, 1079}, {1099, INT_MIN}, {1099, -1},
                          {1099, 1098}, {1099, 1099}, {1099, 1100},    {1099, INT_MAX}};
  for (const auto &size : sizes) cases.push_back({size[0], size[1], false});
  for (int n : {450, 1076}) cases.push_back({n, 0, true});
  return cases;
}

class Advice : public testing::TestWithParam<Advised> {};

// One 2 MiB stretch of a memo table that disagrees with the rule, as text for a message.
std::string stretch_text(const char *table, std::size_t k, bool huge, int resident) {
  std::ostringstream text;
  text << table << " stretch " << k << ": advised " << (huge ? "huge" : "small") << ", " << resident
       << " of " << PAGES_PER_STRETCH << " small pages resident; ";
  return text.str();
}

// The address ranges of /proc/self/smaps advised huge (VmFlags "hg").
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> huge_ranges() {
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  std::uintptr_t start = 0, end = 0;
  while (std::getline(smaps, line)) {
    unsigned long long a = 0, b = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (line.rfind("VmFlags:", 0) == 0) {
      if ((" " + line + " ").find(" hg ") != std::string::npos) ranges.push_back({start, end});
    } else if (fields >> std::hex >> a >> dash >> b && dash == '-') {
      start = static_cast<std::uintptr_t>(a);
      end = static_cast<std::uintptr_t>(b);
    }
  }
  return ranges;
}

// Which small pages of `table` are resident in the calling process. Cost: one system call.
std::vector<bool> resident_pages(Extent table) {
  std::vector<unsigned char> vec(table_pages(table.size));
  if (mincore(table.start, table.size, vec.data()) != 0) return {};
  std::vector<bool> resident(vec.size());
  for (std::size_t p = 0; p < vec.size(); ++p) resident[p] = (vec[p] & 1) != 0;
  return resident;
}

// Checks the pages of `table` in the calling process, from the small pages resident after the
// advice and its prefault (`before`) and after the count (`after`), with huge pages off so that
// residence shows the pages written:
// - each whole stretch is advised huge if and only if it is dense enough in pages written;
// - no page is faulted in ahead that the count does not write;
// - in the stretches on small pages, every run of written pages long enough to be faulted in
//   ahead was; only shorter runs are left to fault on demand.
// Returns what disagrees, as text.
std::string check_table(const char *name, Extent table, const std::vector<bool> &before,
                        const std::vector<bool> &after) {
  if (before.empty() || after.empty()) return "mincore failed; ";
  const auto base = reinterpret_cast<std::uintptr_t>(table.start);
  std::vector<bool> small(after.size(), true);  // page p lies in a stretch advised small
  std::string wrong;
  const auto huge = huge_ranges();
  for (std::size_t k = 0; (k + 1) * STRETCH_BYTES <= table.size; ++k) {
    std::size_t pages = 0;
    for (std::size_t p = k * PAGES_PER_STRETCH; p < (k + 1) * PAGES_PER_STRETCH; ++p)
      pages += after[p];
    const std::uintptr_t at = base + k * STRETCH_BYTES;
    bool advised = false;
    for (const auto &range : huge) advised = advised || (range.first <= at && at < range.second);
    for (std::size_t p = k * PAGES_PER_STRETCH; p < (k + 1) * PAGES_PER_STRETCH; ++p)
      small[p] = !advised;
    if (advised != dense_enough(pages))
      wrong += stretch_text(name, k, advised, static_cast<int>(pages));
  }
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
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    std::string wrong;
    for (Extent table : {counts_table(), marks_table()})
      if (madvise(table.start, table.size, MADV_DONTNEED) != 0) wrong = "madvise failed; ";
    char why[256];
    if (!read_from(text, why, sizeof why)) wrong += why;
    advise_pages();
    const std::vector<bool> counts_before = resident_pages(counts_table());
    const std::vector<bool> marks_before = resident_pages(marks_table());
    const long long counted = total_count();
    if (counted != total)
      wrong += "total " + std::to_string(counted) + ", expected " + std::to_string(total) + "; ";
    wrong += check_table("counts", counts_table(), counts_before, resident_pages(counts_table()));
    wrong += check_table("marks", marks_table(), marks_before, resident_pages(marks_table()));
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

TEST_P(Advice, MatchesThePagesThatTheCountWritesAndChangesNoCount) {
  const Advised &c = GetParam();
  const auto rows = c.alike ? alike_rows(c.n) : random_rows(c.n, 11u * static_cast<unsigned>(c.n));
  EXPECT_EQ(advice_against_residence(input_text(rows, c.m), table_total(rows, c.m)), "");
}

INSTANTIATE_TEST_SUITE_P(Boundaries, Advice, testing::ValuesIn(advised_cases()));

TEST(Advice, HugePagesGoWhereTheCountWritesDensely) {
  struct {
    const char *what;
    int n, m;
    int least, most;  // bounds on the number of 2 MiB stretches advised huge
  } cases[] = {
      {"one cube writes nothing", 1, 0, 0, 0},
      // Well under 2 MiB of either table is written.
      {"31 cubes", 31, 0, 0, 0},
      {"m above n writes nothing", 1099, 1100, 0, 0},
      // Every label is carried to every cube, so the count writes into rows 1..n-1 of all 36
      // (start, label) blocks of 4400-byte rows: at least 9/10 of that in huge stretches.
      {"m = 0 on random rows", 1099, 0, static_cast<int>(0.9 * 36 * 1098 * 4400 / STRETCH_BYTES),
       90},
      // Only the walk that flips on every cube counts: one label per start and cube, 1/6 of
      // the rows of counts, too thin for a huge page. The marks (7.4 MiB) may be dense.
      {"m = n on random rows", 1099, 1099, 0, 4},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(read_text(input_text(random_rows(c.n, 3u), c.m))) << c.what;
    const int huge = advise_pages();
    EXPECT_GE(huge, c.least) << c.what;
    EXPECT_LE(huge, c.most) << c.what;
  }
}

// A stream that yields `text` and then fails with EIO, as a disk or a network file system can.
struct FailingText {
  std::string text;
  std::size_t at = 0;
};

ssize_t read_failing(void *cookie, char *buffer, std::size_t size) {
  auto *source = static_cast<FailingText *>(cookie);
  if (source->at == source->text.size()) {
    errno = EIO;
    return -1;
  }
  const std::size_t count = std::min(size, source->text.size() - source->at);
  std::copy_n(source->text.data() + source->at, count, buffer);
  source->at += count;
  return static_cast<ssize_t>(count);
}

TEST(Input, AFailedReadGivesItsPlaceAndReason) {
  const std::string io = "cannot read the input: Input/output error";
  const struct {
    const char *text;  // what the stream yields before it fails
    std::string message;
  } cases[] = {
      {"", "cannot read standard input: Input/output error"},
      {"12", "cannot read standard input: Input/output error"},
      // Between values: where the read failed.
      {"1 ", "line 1, column 3: m: " + io},
      {"1 0\n1 2 ", "line 2, column 5: cube 1, value 3: " + io},
      {"1 0\n\n", "line 3, column 1: cube 1, value 1: " + io},
      // Within a value: where it starts, and the value read so far is not taken.
      {"1 0\n1 2", "line 2, column 3: cube 1, value 2: " + io},
      {"2 1\n1 2 333333", "line 2, column 5: cube 1, value 3: " + io},
      {"1 -5", "line 1, column 3: m: " + io},
  };
  for (const auto &c : cases) {
    FailingText source{c.text};
    std::FILE *in = fopencookie(&source, "r", cookie_io_functions_t{read_failing, {}, {}, {}});
    ASSERT_NE(in, nullptr);
    char why[256];
    EXPECT_FALSE(read_input(in, why, sizeof why)) << c.text;
    std::fclose(in);
    EXPECT_EQ(std::string(why), c.message) << c.text;
  }
}

TEST(Stack, TheDecisionOnTheLimits) {
  const unsigned long long none = RLIM_INFINITY, need = 300000;
  const struct {
    unsigned long long soft, hard;
    StackDecision decision;
  } cases[] = {
      {none, none, STACK_FITS},           {need, need, STACK_FITS},
      {need + 1, none, STACK_FITS},       {need - 1, none, STACK_RAISE_SOFT},
      {need - 1, need, STACK_RAISE_SOFT}, {8192, need + 1, STACK_RAISE_SOFT},
      {need - 1, need - 1, STACK_REFUSE}, {8192, 8192, STACK_REFUSE},
  };
  for (const auto &c : cases)
    EXPECT_EQ(decide_stack(need, c.soft, c.hard), c.decision) << c.soft << " / " << c.hard;
}

}  // namespace