// Fuzz target for the count: the bytes choose a small valid chain (n, m and one row order per
// cube), which is written out as text, read with the program's reader, and counted as main
// counts it: the page plan of the tables for the machine's page sizes and its advice first
// (advise_pages), then the count; the total must equal a naive enumeration of every
// keep-or-flip sequence. The memo cells that the run could have reached are forgotten before the
// next input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chains.h"
#include "count.h"
#include "input.h"
#include "platform.h"

namespace {

constexpr int MOST_CUBES = 14;  // the naive enumeration takes 2^n steps a start label
// The most bytes that an input uses: n, m and two bytes a cube. libFuzzer is given it as
// -max_len, read from this line by tests/fuzz/CMakeLists.txt.
constexpr std::size_t MAX_LEN = 30;
static_assert(MAX_LEN == 2 + 2 * MOST_CUBES, "two bytes for n and m, and two a cube");

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int cubes = 1 + data[0] % MOST_CUBES;
  const int threshold = static_cast<int>(data[1] % 20) - 3;  // -3..16: below, inside, above n
  std::vector<Row> rows;
  for (size_t i = 2; i + 1 < size && static_cast<int>(rows.size()) < cubes; i += 2) {
    // Two bytes pick one of the 720 row orders.
    int index = (data[i] << 8 | data[i + 1]) % 720;
    Row row = {1, 2, 3, 4, 5, 6};
    for (int k = 0; k < index; ++k) std::next_permutation(row.begin(), row.end());
    rows.push_back(row);
  }
  if (static_cast<int>(rows.size()) < cubes) return 0;

  const std::string text = input_text(rows, threshold);
  std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  char why[REFUSAL_BYTES];
  Message message = start_message(why, sizeof why);
  if (in == nullptr || !read_input(in, &message)) std::abort();
  std::fclose(in);
  static const PageSizes sizes = system_page_sizes();
  advise_pages(sizes);
  const long long total = total_count();
  forget_counts();
  if (total != naive_total(rows, threshold)) std::abort();
  return 0;
}
