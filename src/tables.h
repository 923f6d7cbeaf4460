// The memo tables as the tests and the count's fuzz target see them: where they lie, and how to
// forget what the count remembered, so that one process can count many inputs. The program
// itself needs none of this.
#pragma once

#include <cstddef>

// Forgets every count that f can have remembered for the current n, so that a new input can be
// counted in the same process (f never needs this within one run).
// Pre: n is the n of the last counts, 1..N-1. Cost: O(36 n^2).
void forget_counts();

// Where a memo table lies in memory, for tests that look at its pages.
struct Extent {
  void *start;       // on a TABLE_ALIGNMENT boundary (pages.h)
  std::size_t size;  // in bytes
};
Extent counts_table();  // the counts B
Extent marks_table();   // the marks of the evaluated states
