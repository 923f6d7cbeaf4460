// chaincount: counts the keep-or-flip walks of a label along a chain of cubes.
//
// The shared state and the count's entry points. The state is zero-filled static storage that
// lives for the whole run: the reader (input.h) fills n, m and A once, and the count f reads
// them. The count is in count.cpp; covered by tests/count_test.cpp (every small chain in one
// process) and tests/differential_test.cpp (the program against independent counts). The page
// advice for the tables is declared in pages.h, and what only the tests need of them in tables.h.
#pragma once

static_assert(sizeof(int) == 4, "labels, indices and counts are 32-bit signed integers");

constexpr int L = 10;            // places in each label dimension; labels are 1..6
constexpr int N = 1100;          // places in each cube or flip-count dimension; cubes are 1..N-1
constexpr int MOD = 1000000007;  // every count is a residue modulo this prime

extern int n;        // number of cubes, 1..N-1 once read
extern int m;        // flip threshold: a walk counts with at least m flips; any 32-bit value
extern int A[N][L];  // A[i][x]: the label on the face opposite label x on cube i (rows 1..n)

// Number of keep-or-flip choices on cubes cube..n that, starting with `label` after `flips`
// flips, end on `start` with at least m flips in all, modulo MOD.
// Pre: A, n and m have been read; 1 <= start, label <= 6; 1 <= cube <= n; 0 <= flips < cube.
// Cost: every state is evaluated at most once over the whole run, O(1) besides its two calls:
// O(36 n^2) in all, at most n calls deep.
int f(int start, int label, int cube, int flips);

// The answer: the plain sum of f(s, s, 1, 0) over the start labels s = 1..6, each a residue,
// so up to 6 (MOD - 1). Pre: as f.
long long total_count();
