// The count in one process, through the program's own reader: every small chain (each cube's
// row one of the 15 ways to pair the labels 1..6 into opposite faces) against the naive
// enumeration, a second input counted after a first, and the tables' extents that the tests
// read.
#include "count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chaincount.h"
#include "helpers.h"

namespace {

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
      // The next chain: pick counts in base 15, cube 0 the lowest digit, so that every choice of
      // a pairing for each cube comes once; past the last it wraps to all zeros, and the loop ends.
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
  // sets marks at every flip count up to m. At 1090 cubes and m = 1089 they reach the last,
  // partial word of the marks, which the second run must find forgotten too.
  const struct {
    int n, m;
    std::uint32_t seed;
  } inputs[] = {{70, 68, 1}, {70, 68, 2},     {70, 68, 2},     {130, 129, 3},
                {70, 66, 4}, {1090, 1089, 6}, {1090, 1089, 6}, {1, 0, 5}};
  for (const auto &c : inputs) {
    const auto rows = random_rows(c.n, c.seed);
    EXPECT_EQ(count_text(input_text(rows, c.m)), table_total(rows, c.m))
        << c.n << " cubes, m " << c.m << ", seed " << c.seed;
  }
}

// The extents that the advice checks read are the whole tables: B, a count for every place of
// its four dimensions, and the marks, at least a bit for every (start, label) of 0..6, cube and
// flips of 0..N-1. A shorter extent would let those checks pass over the rest unread.
TEST(Tables, TheExtentsHoldTheWholeTables) {
  EXPECT_EQ(counts_table().size, sizeof(int) * L * L * N * N);
  EXPECT_GE(marks_table().size * CHAR_BIT, std::size_t{7} * 7 * N * N);
}

}  // namespace
