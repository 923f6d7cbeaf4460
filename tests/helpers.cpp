#include "helpers.h"

#include <cstdio>

#include "chaincount.h"
#include "input.h"
#include "tables.h"

bool read_from(const std::string &text, char *why, std::size_t size) {
  std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  Message message = start_message(why, size);
  const bool ok = read_input(in, &message);
  std::fclose(in);
  return ok;
}

bool read_text(const std::string &text) {
  char why[256];
  const bool ok = read_from(text, why, sizeof why);
  EXPECT_TRUE(ok) << why;
  return ok;
}

long long count_text(const std::string &text) {
  if (!read_text(text)) return -1;
  const long long total = total_count();
  forget_counts();
  return total;
}

std::int64_t program_total(const std::vector<Row> &rows, int threshold) {
  Outcome r = run_chaincount(input_text(rows, threshold));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return std::stoll(r.out);
}
