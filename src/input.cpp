// Reading and checking the input: n, m, then n rows of six face labels.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chaincount.h"

namespace {

// What one attempt to read a value found.
enum Found { VALUE, END, NOT_INTEGER, TOO_LARGE };

constexpr int SHOWN = 24;  // characters of an offending token quoted in a message

// The white space that separates values: the six characters that formatted input skips.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// A decimal digit, whatever the locale.
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Appends byte c to the quoted token text[0..*len), escaping bytes that are not printable
// ASCII, and stops quoting after SHOWN bytes (the count stops too, so a token of any length is
// safe). Pre: text holds at least 4 * SHOWN + 4 bytes. Cost: O(1).
void quote(char *text, int *len, int *count, int c) {
  if (*count == SHOWN) {
    *len += std::snprintf(text + *len, 4, "...");
  } else if (*count < SHOWN) {
    if (c > ' ' && c < 127)
      text[(*len)++] = static_cast<char>(c);
    else
      *len += std::snprintf(text + *len, 5, "\\x%02x", c & 0xff);
  }
  if (*count <= SHOWN) ++*count;
  text[*len] = '\0';
}

// Reads the next value: skips white space, then reads an optional sign and decimal digits.
// A value ends at white space, at a sign (the start of the next value) or at the end of input;
// the character after it is pushed back unread. Returns VALUE with *v set; END if only white
// space was left; NOT_INTEGER or TOO_LARGE with the offending token quoted in text.
// Cost: O(characters of the token), plus up to SHOWN more of a bad token.
Found next_value(std::FILE *in, long long *v, char *text) {
  int len = 0, count = 0;
  text[0] = '\0';
  int c = std::getc(in);
  while (is_space(c)) c = std::getc(in);
  if (c == EOF) return END;
  bool negative = c == '-';
  if (c == '+' || c == '-') {
    quote(text, &len, &count, c);
    c = std::getc(in);
  }
  bool digits = false, over = false;
  long long value = 0;
  while (is_digit(c)) {
    digits = true;
    quote(text, &len, &count, c);
    // Stop growing once past the 32-bit range; the value is refused but its digits are read.
    if (value <= 2147483648LL)
      value = value * 10 + (c - '0');
    else
      over = true;
    c = std::getc(in);
  }
  if (!digits || !(c == EOF || is_space(c) || c == '+' || c == '-')) {
    // Quote the rest of the offending token, up to a bound, for the message.
    for (int i = 0; c != EOF && !is_space(c) && i <= SHOWN; ++i) {
      quote(text, &len, &count, c);
      c = std::getc(in);
    }
    return NOT_INTEGER;
  }
  if (c != EOF) std::ungetc(c, in);
  if (negative) value = -value;
  if (over || value > 2147483647LL || value < -2147483648LL) return TOO_LARGE;
  *v = value;
  return VALUE;
}

// Reads one value named `what` (for example "n" or "cube 3, value 2") into *v, or writes why it
// could not into why[0..size) and returns false. `ends` says what is missing at end of input.
// A failed read of the input (not its end) is reported as such, with the system's reason.
bool read_value(std::FILE *in, const char *what, const char *ends, int *v, char *why,
                std::size_t size) {
  char text[4 * SHOWN + 8];
  long long value = 0;
  const Found found = next_value(in, &value, text);
  if (std::ferror(in)) {
    std::snprintf(why, size, "%s: cannot read the input: %s", what, std::strerror(errno));
    return false;
  }
  switch (found) {
    case VALUE:
      *v = static_cast<int>(value);
      return true;
    case END:
      std::snprintf(why, size, "input ends before %s", ends);
      return false;
    case NOT_INTEGER:
      std::snprintf(why, size, "%s: expected a decimal integer, found '%s'", what, text);
      return false;
    case TOO_LARGE:
      std::snprintf(why, size, "%s: %s is outside the signed 32-bit range", what, text);
      return false;
  }
  return false;
}

}  // namespace

bool read_input(std::FILE *in, char *why, std::size_t size) {
  int count = 0, threshold = 0;
  if (!read_value(in, "n", "n, the number of cubes", &count, why, size)) return false;
  if (count < 1 || count > N - 1) {
    std::snprintf(why, size, "n: %d is out of range; the number of cubes must be 1..%d", count,
                  N - 1);
    return false;
  }
  if (!read_value(in, "m", "m, the flip threshold", &threshold, why, size)) return false;
  n = count;
  m = threshold;
  for (int i = 1; i <= n; ++i) {
    int p[7] = {0};
    for (int j = 1; j <= 6; ++j) {
      char what[64], ends[96];
      std::snprintf(what, sizeof what, "cube %d, value %d", i, j);
      std::snprintf(ends, sizeof ends, "cube %d, value %d (n = %d, 6 labels a cube)", i, j, n);
      if (!read_value(in, what, ends, &p[j], why, size)) return false;
      if (p[j] < 1 || p[j] > 6) {
        std::snprintf(why, size, "%s: label %d is not in 1..6", what, p[j]);
        return false;
      }
      for (int k = 1; k < j; ++k)
        if (p[k] == p[j]) {
          std::snprintf(why, size,
                        "cube %d: label %d appears twice (values %d and %d); "
                        "each of 1..6 must appear once",
                        i, p[j], k, j);
          return false;
        }
    }
    // Values 1 and 6, 2 and 4, 3 and 5 lie on opposite faces.
    A[i][p[1]] = p[6];
    A[i][p[2]] = p[4];
    A[i][p[3]] = p[5];
    A[i][p[4]] = p[2];
    A[i][p[5]] = p[3];
    A[i][p[6]] = p[1];
  }
  return true;
}
