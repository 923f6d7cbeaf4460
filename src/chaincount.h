// chaincount: counts the keep-or-flip walks of a label along a chain of cubes.
//
// The program's shared state: the table sizes, the modulus, and the input that the reader
// (input.h) fills once and the count (count.h) reads. The state is zero-filled static storage,
// defined in count.cpp, that lives for the whole run.
#pragma once

static_assert(sizeof(int) == 4, "labels, indices and counts are 32-bit signed integers");

constexpr int L = 10;            // places in each label dimension; labels are 1..6
constexpr int N = 1100;          // places in each cube or flip-count dimension; cubes are 1..N-1
constexpr int MOD = 1000000007;  // every count is a residue modulo this prime

extern int n;        // number of cubes, 1..N-1 once read
extern int m;        // flip threshold: a walk counts with at least m flips; any 32-bit value
extern int A[N][L];  // A[i][x]: the label on the face opposite label x on cube i (rows 1..n)
