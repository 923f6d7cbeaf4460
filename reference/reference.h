// Independent counts of the chain-counting question, written without the program's recursion
// or memo table, to check the program against.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The modulus of each of the six counts.
constexpr std::int64_t MODULUS = 1000000007;

using Row = std::array<int, 6>;  // a cube's six labels in input order

// The label opposite x on a cube whose row is `row`: positions 1-6, 2-4 and 3-5 are opposite.
// Pre: x occurs in row. Cost: O(1).
int opposite(const Row &row, int x);

// Sum over start labels 1..6 of the number of keep-or-flip sequences that end on the start
// label with at least m flips, found by trying all 2^n sequences (no modulus: exact counts).
// Pre: 1 <= rows.size() <= 20, every row a permutation of 1..6. Cost: O(6 n 2^n).
std::int64_t naive_total(const std::vector<Row> &rows, int m);

// The same sum with each of the six counts taken modulo 1000000007, by a forward table over
// (label, flips) cube by cube. Pre: every row a permutation of 1..6. Cost: O(36 n^2).
std::int64_t table_total(const std::vector<Row> &rows, int m);
