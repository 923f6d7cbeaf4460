// Prints the independent table count for a valid input on standard input: the check that the
// benchmark uses before it reports a case.
#include <iostream>

#include "reference.h"

int main() {
  int n = 0, m = 0;
  if (!(std::cin >> n >> m) || n < 1) return 1;
  std::vector<Row> rows(static_cast<size_t>(n));
  for (Row &row : rows)
    for (int &v : row)
      if (!(std::cin >> v)) return 1;
  std::cout << table_total(rows, m) << "\n";
  return 0;
}
