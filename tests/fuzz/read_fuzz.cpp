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
#include "input.h"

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

// Checks the place that a refusal gives against the bytes: "line L, column C: " must point at
// the first byte of a token (not white space, and after white space or, for a sign, after
// anything); "line L: " (the end of the input) must name the line of its last byte.
void check_place(const std::string &text, const char *why) {
  long long line = 0, column = 0;
  if (std::sscanf(why, "line %lld, column %lld: ", &line, &column) == 2) {
    size_t at = 0;
    for (long long l = 1; l < line; ++l) {
      at = text.find('\n', at);
      if (at == std::string::npos) std::abort();
      ++at;
    }
    at += static_cast<size_t>(column - 1);
    if (column < 1 || at >= text.size() || is_space(text[at])) std::abort();
    const bool sign = text[at] == '+' || text[at] == '-';
    if (at > 0 && !is_space(text[at - 1]) && !sign) std::abort();
  } else if (std::sscanf(why, "line %lld: ", &line) == 1) {
    long long last = 1;  // the line of the last byte: a final line feed ends its own line
    for (size_t i = 0; i + 1 < text.size(); ++i) last += text[i] == '\n';
    if (line != last) std::abort();
  }
}

// A refusal: one line that starts with its place, which check_place checks against the text.
void check_refusal(const std::string &text, const char *why, size_t size) {
  const size_t length = std::strlen(why);
  if (length == 0 || length >= size - 1 || std::strchr(why, '\n') != nullptr) std::abort();
  if (!starts_with(why, "line ") && !starts_with(why, "cannot read standard input: ")) std::abort();
  check_place(text, why);
}

// Rows 1..n of A, and nothing else, hold proper pairs: each label 1..6 with another label that
// is paired back with it.
void check_table() {
  if (n < 1 || n > N - 1) std::abort();
  for (int i = 0; i < N; ++i)
    for (int x = 0; x < L; ++x) {
      const bool inside = i >= 1 && i <= n && x >= 1 && x <= 6;
      const int y = A[i][x];
      if (!inside && y != 0) std::abort();
      if (inside && (y < 1 || y > 6 || y == x || A[i][y] != x)) std::abort();
    }
}

// The values of an accepted text, read independently, are n, m and the rows of A. A NUL byte
// ends the text for strtoll, so only the part before the first NUL is compared, which holds
// every value the reader accepted.
void check_values(const std::string &text) {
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
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
  std::memset(A, 0, sizeof A);
  n = m = 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::FILE *in = size > 0 ? fmemopen(const_cast<char *>(text.data()), size, "r")
                           : std::fopen("/dev/null", "r");
  if (in == nullptr) std::abort();
  // One byte more than the longest refusal and its NUL: a longer one would fill it, which
  // check_refusal refuses.
  char why[REFUSAL_BYTES + 1] = "";
  Message message = start_message(why, sizeof why);
  const bool ok = read_input(in, &message);
  std::fclose(in);
  if (!ok) {
    check_refusal(text, why, sizeof why);
    return 0;
  }
  check_table();
  check_values(text);
  return 0;
}
