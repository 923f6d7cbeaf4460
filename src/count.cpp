// The chain count: a memoised top-down recursion over (start, label, cube, flips).
#include <cstring>

#include "chaincount.h"

int n, m;
int A[N][L];

// B[start][label][cube][flips]: the count of a state at cube < n, once it is evaluated.
// E marks the evaluated states, apart from their value, so that a count of 0 is remembered too.
// Both are static and zero at start; only the cells of states the recursion reaches are written.
static int B[L][L][N][N];
static bool E[L][L][N][N];

int f(int start, int label, int cube, int flips) {
  if (E[start][label][cube][flips]) return B[start][label][cube][flips];
  if (cube == n) {
    // Last cube: the flip counts when it lands on start, otherwise the keep. In a row that lists
    // six distinct labels a label's opposite differs from it, so at most one choice ends on start.
    if (A[n][label] == start) return flips + 1 >= m ? 1 : 0;
    if (label == start) return flips >= m ? 1 : 0;
    return 0;
  }
  int k = f(start, label, cube + 1, flips);
  int t = f(start, A[cube][label], cube + 1, flips + 1);
  B[start][label][cube][flips] = (k + t) % MOD;
  E[start][label][cube][flips] = true;
  return B[start][label][cube][flips];
}

void forget_counts() {
  for (int s = 1; s <= 6; ++s)
    for (int x = 1; x <= 6; ++x)
      for (int d = 1; d <= n; ++d) {
        std::memset(B[s][x][d], 0, sizeof(int) * (n + 1));
        std::memset(E[s][x][d], 0, sizeof(bool) * (n + 1));
      }
}
