// Seeded search for a chain whose count for one start label is a non-zero multiple of 1000000007
// while the keep and the flip on the first cube are not: their residues then add up to exactly
// 1000000007, and a count that reduces such a sum with `>` instead of `>=` prints 1000000007 too
// much. (Anywhere below the first cube such a sum is harmless: its parent reduces it again.)
// Prints the first such chain's input (n, m and its rows) on standard output, and the seed,
// start label and answer on standard error. The fixture tests/fixtures/modulus-sum.txt is
//   build/reference/modulus_search > tests/fixtures/modulus-sum.txt
// Each seed gives random_rows(LONGEST, seed); every prefix of at least 31 cubes is tried with
// every threshold, by a forward table over (start, label, flips) extended one cube at a time.
// Usage: modulus_search [FIRST_SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chains.h"

namespace {

constexpr std::uint32_t MOD32 = static_cast<std::uint32_t>(MODULUS);
constexpr int LONGEST = 80;

// ways[s][x][k]: keep-or-flip choices over the cubes so far that carry start label s to label x
// with k flips, modulo MOD32.
std::uint32_t ways[7][7][LONGEST + 2];

// Starts the table before the first cube: only the empty choice, which keeps each start label.
void start_table() {
  for (int s = 1; s <= 6; ++s)
    for (int x = 1; x <= 6; ++x)
      for (int k = 0; k <= LONGEST; ++k) ways[s][x][k] = s == x && k == 0 ? 1 : 0;
}

// Extends the table by cube d + 1 (rows[d]): it keeps x, or flips its opposite y to x. Flips go
// down so that each cell is used once.
void add_cube(const Row &row, int d) {
  for (int s = 1; s <= 6; ++s)
    for (int x = 1; x <= 6; ++x) {
      const int y = opposite(row, x);
      if (y < x) continue;  // each pair once: x and y exchange their flipped counts
      for (int k = d + 1; k >= 1; --k) {
        const std::uint32_t to_x = ways[s][y][k - 1], to_y = ways[s][x][k - 1];
        ways[s][x][k] = (ways[s][x][k] + to_x) % MOD32;
        ways[s][y][k] = (ways[s][y][k] + to_y) % MOD32;
      }
    }
}

// The largest threshold m at which the count of start label s over the first n cubes is a
// non-zero multiple of MOD32 although it has walks with exactly m flips, or -1 if there is none.
int zero_count_threshold(int s, int n) {
  std::uint32_t count = 0;  // walks from s back to s with at least m flips
  for (int m = n; m >= 0; --m) {
    count = (count + ways[s][s][m]) % MOD32;
    if (count == 0 && ways[s][s][m] != 0) return m;
  }
  return -1;
}

}  // namespace

int main(int argc, char **argv) {
  for (std::uint32_t seed = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 1;;
       ++seed) {
    const std::vector<Row> rows = random_rows(LONGEST, seed);
    start_table();
    for (int d = 0; d < LONGEST; ++d) {
      add_cube(rows[d], d);
      const int n = d + 1;
      if (n < 31) continue;  // below 2^30 walks no count reaches MOD32
      for (int s = 1; s <= 6; ++s) {
        const int m = zero_count_threshold(s, n);
        if (m < 0) continue;
        const std::vector<Row> chain(rows.begin(), rows.begin() + n);
        std::printf("%s", input_text(chain, m).c_str());
        std::fprintf(stderr, "seed %u, %d cubes, m %d: start label %d counts 0, answer %lld\n",
                     seed, n, m, s, static_cast<long long>(table_total(chain, m)));
        return 0;
      }
    }
  }
}
