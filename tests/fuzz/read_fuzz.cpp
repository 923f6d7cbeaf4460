// Fuzz target for the reader: arbitrary bytes go in. A refusal must be one line that names its
// line; an accepted input must leave a table in which every written row pairs each label 1..6
// with another label of the same row, with nothing written outside rows 1..n and labels 1..6,
// and whose values are the ones an independent strtoll reading of the same bytes finds.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chaincount.h"

namespace {

bool starts_with(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_space(char c) {
  return c != '\0' && std::strchr(" \t\n\r\v\f", c) != nullptr;
}

// Reads the k-th value of `text` independently: strtoll from the current position, which must
// then be followed by white space, a sign or the end. Returns false if that fails.
bool reference_value(const std::string &text, size_t *pos, long long *value) {
  while (*pos < text.size() && is_space(text[*pos])) ++*pos;
  if (*pos == text.size() ||
      !(text[*pos] == '+' || text[*pos] == '-' || (text[*pos] >= '0' && text[*pos] <= '9')))
    return false;
  const char *begin = text.c_str() + *pos;
  char *end = nullptr;
  errno = 0;
  *value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  *pos += static_cast<size_t>(end - begin);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
  std::memset(A, 0, sizeof A);
  n = m = 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::FILE *in = size > 0 ? fmemopen(const_cast<char *>(text.data()), size, "r")
                           : std::fopen("/dev/null", "r");
  if (in == nullptr) std::abort();
  char why[256] = "";
  const bool ok = read_input(in, why, sizeof why);
  std::fclose(in);

  if (!ok) {
    const size_t length = std::strlen(why);
    if (length == 0 || length >= sizeof why - 1 || std::strchr(why, '\n') != nullptr) std::abort();
    if (!starts_with(why, "line ") && !starts_with(why, "cannot read standard input: "))
      std::abort();
    return 0;
  }

  if (n < 1 || n > N - 1) std::abort();
  for (int i = 0; i < N; ++i)
    for (int x = 0; x < L; ++x) {
      const bool inside = i >= 1 && i <= n && x >= 1 && x <= 6;
      const int y = A[i][x];
      if (!inside && y != 0) std::abort();
      if (inside && (y < 1 || y > 6 || y == x || A[i][y] != x)) std::abort();
    }

  // The same values, read independently (a NUL byte ends the text for strtoll, so only the part
  // before the first NUL is compared, which holds every value the reader accepted).
  const std::string prefix(text.c_str());
  size_t pos = 0;
  long long value = 0;
  if (!reference_value(prefix, &pos, &value) || value != n) std::abort();
  if (!reference_value(prefix, &pos, &value) || value != m) std::abort();
  for (int i = 1; i <= n; ++i) {
    long long p[7];
    for (int j = 1; j <= 6; ++j)
      if (!reference_value(prefix, &pos, &p[j])) std::abort();
    if (A[i][p[1]] != p[6] || A[i][p[2]] != p[4] || A[i][p[3]] != p[5]) std::abort();
  }
  return 0;
}
