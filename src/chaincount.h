// chaincount: counts the keep-or-flip walks of a label along a chain of cubes.
//
// Shared state of the program. All of it is zero-filled static storage that lives for the
// whole run: the reader fills n, m and A once, and the count f reads them.
#pragma once

#include <cstddef>
#include <cstdio>

static_assert(sizeof(int) == 4, "labels, indices and counts are 32-bit signed integers");

constexpr int L = 10;            // places in each label dimension; labels are 1..6
constexpr int N = 1100;          // places in each cube or flip-count dimension; cubes are 1..N-1
constexpr int MOD = 1000000007;  // every count is a residue modulo this prime

extern int n;        // number of cubes, 1..N-1 once read
extern int m;        // flip threshold: a walk counts with at least m flips; any 32-bit value
extern int A[N][L];  // A[i][x]: the label on the face opposite label x on cube i (rows 1..n)

// Reads n, m and the n cube rows from `in` and fills A, n and m.
// Grammar: integers with an optional sign, separated by white space (two values may touch when
// the second starts with a sign); line breaks mean nothing; nothing after the last row is read.
// Returns true on success. On a refusal returns false and writes one line of explanation into
// why[0..size), cut to fit: the line and column where the value starts (or the line where the
// input ends), its place (n, m, or the cube and the value) and what was found there.
// Nothing is written to A unless the row being written is complete and valid, so every row of A
// that was written pairs each label 1..6 with another label of the same cube.
// Cost: O(number of characters read).
bool read_input(std::FILE *in, char *why, std::size_t size);

// Writes text[0..length) between single quotes into out[0..size), NUL-terminated, so that it
// reads back unambiguously: a quote or backslash is written as \' or \\, and a byte that is not
// printable ASCII (white space included) as \xHH. Characters that do not fit are left out, and
// with size < 3 only the NUL is written (if size > 0). Returns the number of characters written.
// Cost: O(length).
std::size_t quote(const char *text, std::size_t length, char *out, std::size_t size);

// Number of keep-or-flip choices on cubes cube..n that, starting with `label` after `flips`
// flips, end on `start` with at least m flips in all, modulo MOD.
// Pre: A, n and m have been read; 1 <= start, label <= 6; 1 <= cube <= n; 0 <= flips < cube.
// Cost: a state that cannot reach m flips is answered at once; states that have met m share one
// entry per (start, label, cube). Every other state is evaluated once over the whole run and
// costs O(1) besides its two calls: O(36 n^2) in all, at most n calls deep.
int f(int start, int label, int cube, int flips);

// Asks the kernel to back with huge pages the 2 MB stretches of the memo tables that the count
// of this input will fill densely (at least 7/8 of their small pages written, as estimated from
// which labels can be carried to each cube with how many flips), and every other stretch with
// small pages, whatever the system's default. Huge pages there take far fewer page faults and
// TLB misses; elsewhere they would only take memory. Then asks the kernel to fault in ahead the
// runs of small pages that the count will write, one call a run instead of a fault a page.
// Changes no count, and is silent where the advice or the prefault is not available. Returns
// the number of stretches advised huge. Pre: read_input succeeded, before the counts.
// Cost: O(36 n), O(1) per 256 KB of the tables, and a system call per run of stretches with
// the same advice and per run of pages faulted in ahead.
int advise_pages();

// Forgets every count that f can have remembered for the current n, so that a new input can be
// counted in the same process (f never needs this within one run).
// Pre: n is the n of the last counts, 1..N-1. Cost: O(36 n^2).
void forget_counts();

// The most stack, in bytes, that counting a chain of `cubes` cubes takes below the caller of f:
// a measured bound per level of the recursion, with a margin, and a reserve for the calls
// around it. Pre: 1 <= cubes <= N - 1. Cost: O(1).
std::size_t count_stack_bytes(int cubes);

// Where a memo table lies in memory, for tests that look at its pages.
struct Extent {
  void *start;       // on a huge-page boundary
  std::size_t size;  // in bytes
};
Extent counts_table();  // the counts B
Extent marks_table();   // the marks of the evaluated states
