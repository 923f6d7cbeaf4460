/*
 * Makes chains of cubes in memory and converts them to and from text; for a non-empty chain,
 * parse_input reads back what input_text writes.
 */
#include "chains.h"

#include <algorithm>
#include <random>

std::vector<Row> random_rows(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<Row> rows(n);
  for (Row &row : rows) {
    row = {1, 2, 3, 4, 5, 6};
    // One generator runs through all the rows, so with the same seed a shorter chain is the
    // beginning of a longer one.
    std::shuffle(row.begin(), row.end(), gen);
  }
  return rows;
}

std::vector<Row> alike_rows(int n) {
  return std::vector<Row>(n, Row{1, 2, 3, 4, 5, 6});
}

bool parse_input(std::istream &in, std::vector<Row> *rows, int *m) {
  int n = 0;
  if (!(in >> n >> *m) || n < 1) return false;
  rows->assign(static_cast<std::size_t>(n), Row{});
  // Label ranges and repeats are not checked here, and a failure leaves *rows partly filled.
  for (Row &row : *rows)
    for (int &label : row)
      if (!(in >> label)) return false;
  return true;
}

std::string input_text(const std::vector<Row> &rows, int m) {
  std::string text = std::to_string(rows.size()) + " " + std::to_string(m) + "\n";
  for (const Row &row : rows) {
    for (int i = 0; i < 6; ++i) text += std::to_string(row[i]) + (i < 5 ? " " : "\n");
  }
  return text;
}

std::string repeat(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}
