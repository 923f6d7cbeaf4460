/*
 * Counts the same walks in two ways: naive_total replays every flip mask, while table_total merges
 * walks that share a label and a flip count. Both step with opposite, and they agree while each
 * start label's count is below MODULUS.
 */
#include "reference.h"

#include <algorithm>

int opposite(const Row &row, int x) {
  // Zero-based partners: in row 1 2 3 4 5 6, label 2 is at index 1 and gives row[3], which is 4.
  static const int pair[6] = {5, 3, 4, 1, 2, 0};
  for (int i = 0; i < 6; ++i)
    if (row[i] == x) return row[pair[i]];
  return 0;
}

std::int64_t naive_total(const std::vector<Row> &rows, int m) {
  const int n = static_cast<int>(rows.size());
  std::int64_t total = 0;
  for (int s = 1; s <= 6; ++s)
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
      int label = s, flips = 0;
      // Bit d flips rows[d]: mask 5 flips rows 0 and 2.
      for (int d = 0; d < n; ++d)
        if (mask >> d & 1) {
          label = opposite(rows[d], label);
          ++flips;
        }
      if (label == s && flips >= m) ++total;
    }
  return total;
}

std::int64_t table_total(const std::vector<Row> &rows, int m) {
  const int n = static_cast<int>(rows.size());
  std::int64_t total = 0;
  for (int s = 1; s <= 6; ++s) {
    // ways[x][k]: sequences over the cubes so far that carry label x after k flips.
    std::vector<std::vector<std::int64_t>> ways(7, std::vector<std::int64_t>(n + 1, 0));
    ways[s][0] = 1;
    for (int d = 0; d < n; ++d) {
      std::vector<std::vector<std::int64_t>> next(7, std::vector<std::int64_t>(n + 1, 0));
      for (int x = 1; x <= 6; ++x)
        for (int k = 0; k <= d; ++k) {
          if (ways[x][k] == 0) continue;
          next[x][k] = (next[x][k] + ways[x][k]) % MODULUS;
          int y = opposite(rows[d], x);
          next[y][k + 1] = (next[y][k + 1] + ways[x][k]) % MODULUS;
        }
      ways.swap(next);
    }
    std::int64_t count = 0;
    // A negative m starts at 0 flips; an m above n leaves the count 0.
    for (int k = std::max(m, 0); k <= n; ++k) count = (count + ways[s][k]) % MODULUS;
    total += count;
  }
  return total;
}
