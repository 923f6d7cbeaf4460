// The reader and the count in one process, over every small chain: each cube's row is one of
// the 15 ways to pair the labels 1..6 into opposite faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chaincount.h"
#include "reference.h"

namespace {

// Reads `text` with read_input and, if it is accepted, returns the total of the six counts.
long long count_text(const std::string &text) {
  std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  char why[256];
  const bool ok = read_input(in, why, sizeof why);
  std::fclose(in);
  EXPECT_TRUE(ok) << why;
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

}  // namespace
