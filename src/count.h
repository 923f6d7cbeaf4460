// The chain count (count.cpp): the memoised recursion f over the memo tables, the answer it
// sums, and the page advice for those tables, which foresees the count's writes from the same
// rules. Covered by tests/count_test.cpp (every small chain in one process), by
// tests/differential_test.cpp (the program against independent counts) and, for the advice,
// by the Advice tests of tests/advice_test.cpp.
#pragma once

#include <cstddef>

#include "platform.h"

// Number of keep-or-flip choices on cubes cube..n that, starting with `label` after `flips`
// flips, end on `start` with at least m flips in all, modulo MOD.
// Pre: A, n and m have been read; 1 <= start, label <= 6; 1 <= cube <= n; 0 <= flips < cube.
// Cost: every state is evaluated at most once over the whole run, O(1) besides its two calls:
// O(36 n^2) in all, at most n calls deep.
int f(int start, int label, int cube, int flips);

// The answer: the plain sum of f(s, s, 1, 0) over the start labels s = 1..6, each a residue,
// so up to 6 (MOD - 1). Pre: as f.
long long total_count();

// Advises the kernel on the pages of the memo tables for the input read, with the page sizes
// `sizes` of the machine (system_page_sizes): huge pages where the count will write densely,
// small pages elsewhere, and the small pages it will write faulted in ahead (the plan of
// pages.h). Changes no count, and is silent where the system offers no such advice
// (platform.h). Pre: the input has been read, before the counts. Cost: O(36 n) and O(1) per 64
// small pages of the tables, plus one system call per run of pages.
void advise_pages(const PageSizes &sizes);

// For the tests and the count's fuzz target, which count many inputs in one process and look
// at the tables' pages; the program itself needs none of this.

// Forgets every count that f can have remembered for the current n, so that a new input can be
// counted in the same process (f never needs this within one run).
// Pre: n is the n of the last counts, 1..N-1. Cost: O(36 n^2).
void forget_counts();

// Where a memo table lies in memory.
struct Extent {
  void *start;       // on a TABLE_ALIGNMENT boundary (pages.h)
  std::size_t size;  // in bytes
};
Extent counts_table();  // the counts B
Extent marks_table();   // the marks of the evaluated states
