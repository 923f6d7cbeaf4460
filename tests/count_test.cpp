// The reader and the count in one process, over every small chain: each cube's row is one of
// the 15 ways to pair the labels 1..6 into opposite faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "chaincount.h"
#include "reference.h"

namespace {

// Reads `text` with read_input into the tables. Returns whether it was accepted.
bool read_text(const std::string &text) {
  std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  char why[256];
  const bool ok = read_input(in, why, sizeof why);
  std::fclose(in);
  EXPECT_TRUE(ok) << why;
  return ok;
}

// Reads `text` with read_input and, if it is accepted, returns the total of the six counts.
// With `advise`, the pages are advised first, as the program does.
long long count_text(const std::string &text, bool advise = false) {
  if (!read_text(text)) return -1;
  if (advise) advise_pages();
  long long total = 0;
  for (int s = 1; s <= 6; ++s) total += f(s, s, 1, 0);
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
      std::vector<Row> rows;
      for (int i : pick) rows.push_back(all[i]);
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

TEST_P(Advice, ChangesNoCount) {
  const Advised &c = GetParam();
  const auto rows = c.alike ? alike_rows(c.n) : random_rows(c.n, 11u * static_cast<unsigned>(c.n));
  EXPECT_EQ(count_text(input_text(rows, c.m), true), table_total(rows, c.m));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, Advice, testing::ValuesIn(advised_cases()));

TEST(Advice, HugePagesGoWhereTheCountWritesDensely) {
  constexpr double kMiB = 1 << 20;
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
      {"m = 0 on random rows", 1099, 0, static_cast<int>(0.9 * 36 * 1098 * 4400 / (2 * kMiB)), 90},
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

}  // namespace
