// The chain count: a memoised top-down recursion over (start, label, cube, flips).
#include <cstdint>
#include <cstring>

#include "chaincount.h"

int n, m;
int A[N][L];

namespace {

constexpr int W = (N + 63) / 64;  // 64-bit words per row of evaluated marks

// B[start][label][cube][flips]: the count of a state at cube < n, once it is evaluated.
// E holds one bit per cell of B that marks the state evaluated, apart from its value, so that a
// count of 0 is remembered too. Both are static and zero at start; only the cells of states that
// the recursion reaches are written, so only their pages are ever touched.
int B[L][L][N][N];
std::uint64_t E[L][L][N][W];

// Whether the state's count is in B. Pre: indices inside the tables. Cost: O(1).
bool evaluated(int start, int label, int cube, int flips) {
  return (E[start][label][cube][flips / 64] >> (flips % 64) & 1) != 0;
}

// Marks the state's count as stored in B. Pre: indices inside the tables. Cost: O(1).
void mark_evaluated(int start, int label, int cube, int flips) {
  E[start][label][cube][flips / 64] |= std::uint64_t{1} << (flips % 64);
}

}  // namespace

int f(int start, int label, int cube, int flips) {
  // Cubes cube..n can add at most n - cube + 1 flips: too few to reach m means no walk counts.
  if (flips + (n - cube + 1) < m) return 0;
  // Once m is met, every way to finish counts whatever the flips, so all such states share the
  // count kept at flips = max(m, 0).
  if (flips >= m) flips = m > 0 ? m : 0;
  if (cube == n) {
    // Last cube, never remembered: the flip counts when it lands on start, otherwise the keep.
    // In a row of six distinct labels a label's opposite differs from it, so at most one choice
    // ends on start.
    if (A[n][label] == start) return flips + 1 >= m ? 1 : 0;
    if (label == start) return flips >= m ? 1 : 0;
    return 0;
  }
  if (evaluated(start, label, cube, flips)) return B[start][label][cube][flips];
  int k = f(start, label, cube + 1, flips);
  int t = f(start, A[cube][label], cube + 1, flips + 1);
  B[start][label][cube][flips] = (k + t) % MOD;
  mark_evaluated(start, label, cube, flips);
  return B[start][label][cube][flips];
}

void forget_counts() {
  for (int s = 1; s <= 6; ++s)
    for (int x = 1; x <= 6; ++x)
      for (int d = 1; d <= n; ++d) {
        std::memset(B[s][x][d], 0, sizeof(int) * static_cast<unsigned>(n + 1));
        std::memset(E[s][x][d], 0, sizeof E[s][x][d]);
      }
}
