// Prints the independent table count for a valid input on standard input: the check that the
// benchmark uses before it reports a case.
#include <iostream>

#include "chains.h"

int main() {
  std::vector<Row> rows;
  int m = 0;
  if (!parse_input(std::cin, &rows, &m)) return 1;
  std::cout << table_total(rows, m) << "\n";
  return 0;
}
