// Prints the independent count for a valid input on standard input: the bottom-up table, or
// with --naive the enumeration of every keep-or-flip sequence (up to 20 cubes). The benchmark
// checks each output with it, and so does the check of a cross-built program.
#include <cstring>
#include <iostream>

#include "chains.h"

int main(int argc, char **argv) {
  const bool naive = argc > 1 && std::strcmp(argv[1], "--naive") == 0;
  std::vector<Row> rows;
  int m = 0;
  if (!parse_input(std::cin, &rows, &m) || (naive && rows.size() > 20)) return 1;
  std::cout << (naive ? naive_total(rows, m) : table_total(rows, m)) << "\n";
  return 0;
}
