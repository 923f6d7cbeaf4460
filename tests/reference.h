// Independent counts of the chain-counting question, written without the program's recursion
// or memo table, to check the program against.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// The modulus of each of the six counts.
constexpr std::int64_t kModulus = 1000000007;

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

// n rows, each a permutation of 1..6 drawn from a generator seeded with `seed`.
std::vector<Row> random_rows(int n, std::uint32_t seed);

// n rows that are all 1 2 3 4 5 6, so that every cube pairs the labels alike.
std::vector<Row> alike_rows(int n);

// Reads an input text, "n m" and n rows of six labels, from `in` into *rows and *m. Returns
// false if it does not hold n >= 1 and 2 + 6n integers. Cost: O(n).
bool parse_input(std::istream &in, std::vector<Row> *rows, int *m);

// The input text "n m" followed by one line per row.
std::string input_text(const std::vector<Row> &rows, int m);
