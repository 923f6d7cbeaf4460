// Chains to count and their input text: seeded and alike rows, the text the program reads, and
// the parser of such a text. Used by the tests, the fuzz targets, the fixture's search and the
// benchmark's reference program; needs no test library.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "reference.h"

// n rows, each a permutation of 1..6 drawn from a generator seeded with `seed`.
std::vector<Row> random_rows(int n, std::uint32_t seed);

// n rows that are all 1 2 3 4 5 6, so that every cube pairs the labels alike.
std::vector<Row> alike_rows(int n);

// Reads an input text, "n m" and n rows of six labels, from `in` into *rows and *m. Returns
// false if it does not hold n >= 1 and 2 + 6n integers. Cost: O(n).
bool parse_input(std::istream &in, std::vector<Row> *rows, int *m);

// The input text "n m" followed by one line per row.
std::string input_text(const std::vector<Row> &rows, int m);

// `text` written `times` times in a row.
std::string repeat(const std::string &text, int times);
