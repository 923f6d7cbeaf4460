// Reading and checking the input: n, m, then n rows of six face labels.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "chaincount.h"

std::size_t quote(const char *text, std::size_t length, char *out, std::size_t size) {
  if (size < 3) {  // no room for the two quotes and the NUL: an empty string, if anything
    if (size > 0) out[0] = '\0';
    return 0;
  }
  std::size_t len = 0;
  // Appends `piece` whole, or nothing once it would not fit with the closing quote and NUL.
  auto put = [&](const char *piece) {
    const std::size_t k = std::strlen(piece);
    if (len + k + 2 > size) return false;
    std::memcpy(out + len, piece, k);
    len += k;
    return true;
  };
  put("'");
  for (std::size_t i = 0; i < length; ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    char piece[8];
    if (c == '\'' || c == '\\')
      std::snprintf(piece, sizeof piece, "\\%c", c);
    else if (c > ' ' && c < 127)
      std::snprintf(piece, sizeof piece, "%c", c);
    else
      std::snprintf(piece, sizeof piece, "\\x%02x", c);
    if (!put(piece)) break;
  }
  out[len++] = '\'';
  out[len] = '\0';
  return len;
}

namespace {

// Appends text formatted as by printf to out[0..size) at *len, as much as fits, and advances *len
// past it: *len stays below size whatever is appended, so that out + *len and size - *len are
// always a valid place to append more. Pre: *len < size. Cost: O(length of the text).
__attribute__((format(printf, 4, 5))) void append(char *out, std::size_t size, std::size_t *len,
                                                  const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const int wanted = std::vsnprintf(out + *len, size - *len, format, args);
  va_end(args);
  if (wanted > 0)
    *len += static_cast<std::size_t>(wanted) < size - *len ? static_cast<std::size_t>(wanted)
                                                           : size - *len - 1;
}

// What one attempt to read a value found.
enum Found { VALUE, END, NOT_INTEGER, TOO_LARGE };

constexpr int SHOWN = 24;  // characters of a token quoted in one piece
constexpr int HEAD = 8;    // characters of a long number kept before the part left out
constexpr int TAIL = 4;    // digits kept right before the character that is wrong
constexpr int AFTER = 8;   // characters shown from the wrong one on, after a long number

// The white space that separates values: the six characters that formatted input skips.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// A decimal digit, whatever the locale.
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// What is kept of one token's characters for a message. A token is a number part (an optional
// sign and digits) and, if it is not an integer, the rest from the first character that does not
// belong. Only bounded pieces are kept, so a token of any length is safe.
struct Digits {
  long long number = 0;       // characters in the number part
  char head[SHOWN];           // its first SHOWN characters
  char tail[TAIL];            // its last TAIL characters, oldest first
  bool negative = false;      // the sign is '-'
  long long significant = 0;  // digits after the leading zeros
  char digits[SHOWN];         // the first SHOWN of those digits
  int rest = 0;               // characters kept from the wrong one on
  char after[SHOWN];          // those characters
  bool more = false;          // the token goes on past what `after` keeps
};

// Adds character c to the number part of `t`. Cost: O(TAIL).
void add_to_number(Digits *t, int c) {
  if (t->number < SHOWN) t->head[t->number] = static_cast<char>(c);
  std::memmove(t->tail, t->tail + 1, TAIL - 1);
  t->tail[TAIL - 1] = static_cast<char>(c);
  ++t->number;
  if (is_digit(c) && (t->significant > 0 || c != '0')) {
    if (t->significant < SHOWN) t->digits[t->significant] = static_cast<char>(c);
    ++t->significant;
  }
}

// Writes into text[0..size) a quote of a token that is not an integer, one that always shows
// the character that is wrong: the whole token if it has at most SHOWN characters; its first
// SHOWN if the wrong one is among the first SHOWN - AFTER + 1; otherwise the start of the
// number, then its last digits with the wrong character and what follows. A part left out is
// marked by "..." outside the quotes, so the quotes hold only the token's own characters.
// Cost: O(SHOWN).
void quote_bad(const Digits &t, char *text, std::size_t size) {
  char piece[SHOWN];
  std::size_t len = 0;
  if (t.number <= SHOWN - AFTER || (t.number + t.rest <= SHOWN && !t.more)) {
    const int from_number = static_cast<int>(t.number);
    const int from_rest = t.rest < SHOWN - from_number ? t.rest : SHOWN - from_number;
    std::memcpy(piece, t.head, static_cast<std::size_t>(from_number));
    std::memcpy(piece + from_number, t.after, static_cast<std::size_t>(from_rest));
    len = quote(piece, static_cast<std::size_t>(from_number + from_rest), text, size);
    if (t.more || from_rest < t.rest) append(text, size, &len, "...");
    return;
  }
  len = quote(t.head, HEAD, text, size);
  append(text, size, &len, "...");
  const int from_rest = t.rest < AFTER ? t.rest : AFTER;
  std::memcpy(piece, t.tail, TAIL);
  std::memcpy(piece + TAIL, t.after, static_cast<std::size_t>(from_rest));
  len += quote(piece, static_cast<std::size_t>(TAIL + from_rest), text + len, size - len);
  if (t.more || from_rest < t.rest) append(text, size, &len, "...");
}

// Writes into text[0..size) a value that is out of range, as its sign and significant digits
// (leading zeros left out), or, for more than SHOWN digits, the first SHOWN and their count.
// Cost: O(SHOWN).
void show_large(const Digits &t, char *text, std::size_t size) {
  const int shown = t.significant < SHOWN ? static_cast<int>(t.significant) : SHOWN;
  std::size_t len = 0;
  text[0] = '\0';
  append(text, size, &len, "%s%.*s", t.negative ? "-" : "", shown, t.digits);
  if (t.significant > SHOWN) append(text, size, &len, "... (%lld digits)", t.significant);
}

// Where a character stands in the input: 1-based, counting bytes; a line ends at each line feed.
struct Pos {
  long long line = 1;
  long long column = 1;
};

// The input and the place of its next character.
struct Input {
  std::FILE *file;
  Pos next;  // where the next character read stands
  Pos last;  // where it stood before the last read, to step back to
};

// Reads one character of the input and moves past it. Cost: O(1).
int get(Input *in) {
  const int c = std::getc(in->file);
  in->last = in->next;
  if (c == '\n') {
    ++in->next.line;
    in->next.column = 1;
  } else if (c != EOF) {
    ++in->next.column;
  }
  return c;
}

// Pushes back c, the character that get() read last. Cost: O(1).
void unget(Input *in, int c) {
  std::ungetc(c, in->file);
  in->next = in->last;
}

// What one read of a value found: the value, or what was wrong, and where.
struct Token {
  Found found = END;
  long long value = 0;  // for VALUE
  char text[160];       // for NOT_INTEGER, the token quoted; for TOO_LARGE, its digits shown
  Pos at;               // where the token starts or, for END, where the input ended
};

// Reads the next value: skips white space, then reads an optional sign and decimal digits.
// A value ends at white space, at a sign (the start of the next value) or at the end of input;
// the character after it is pushed back unread. Returns VALUE with the value if it fits in 32
// bits; END if only white space was left; NOT_INTEGER or TOO_LARGE with the offending token
// shown in `text`. Cost: O(characters of the token); of a token that is not an integer, at most
// SHOWN characters past the number part are read.
Token next_value(Input *in) {
  Token token;
  Digits t;
  token.text[0] = '\0';
  int c = get(in);
  while (is_space(c)) c = get(in);
  token.at = in->last;
  if (c == EOF) {
    // The input ended on the line of its last character, which may be a line's final line feed.
    if (token.at.column == 1 && token.at.line > 1) --token.at.line;
    return token;
  }
  t.negative = c == '-';
  if (c == '+' || c == '-') {
    add_to_number(&t, c);
    c = get(in);
  }
  bool digits = false;
  long long value = 0;
  while (is_digit(c)) {
    digits = true;
    add_to_number(&t, c);
    // Stop growing once past the 32-bit range, which the value then stays beyond: it is refused,
    // but its digits are read.
    if (value <= 2147483648LL) value = value * 10 + (c - '0');
    c = get(in);
  }
  if (!digits || !(c == EOF || is_space(c) || c == '+' || c == '-')) {
    // Keep the rest of the offending token, up to a bound, for the message.
    while (c != EOF && !is_space(c) && t.rest < SHOWN) {
      t.after[t.rest++] = static_cast<char>(c);
      c = get(in);
    }
    t.more = c != EOF && !is_space(c);
    quote_bad(t, token.text, sizeof token.text);
    token.found = NOT_INTEGER;
    return token;
  }
  if (c != EOF) unget(in, c);
  if (t.negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) {
    show_large(t, token.text, sizeof token.text);
    token.found = TOO_LARGE;
    return token;
  }
  token.value = value;
  token.found = VALUE;
  return token;
}

// Where a value stands in the input: n, m, or one value of a cube row.
struct Place {
  int cube;   // 1..n for a row value; 0 for n and m
  int value;  // 1..6 within a row; 1 for n, 2 for m
};

// Writes the name of the place ("n", "m" or "cube 3, value 2") into out[0..size), and, if
// `missing`, what is missing when the input ends there. Only messages need it, so it runs only
// for a refusal. Pre: for a row value, n has been read. Cost: O(1).
void name_place(Place at, bool missing, char *out, std::size_t size) {
  if (at.cube > 0)
    std::snprintf(out, size,
                  missing ? "cube %d, value %d (n = %d, 6 labels per cube)" : "cube %d, value %d",
                  at.cube, at.value, n);
  else if (at.value == 1)
    std::snprintf(out, size, missing ? "n, the number of cubes" : "n");
  else
    std::snprintf(out, size, missing ? "m, the flip threshold" : "m");
}

// Starts a refusal in why[0..size) with the place of a byte in the input, "line L, column C: ",
// and returns its length. Pre: size >= 1. Cost: O(1).
std::size_t put_position(char *why, std::size_t size, Pos pos) {
  std::size_t len = 0;
  append(why, size, &len, "line %lld, column %lld: ", pos.line, pos.column);
  return len;
}

// Writes into why[0..size) a refusal of the value at `pos` and `place`: "line L, column C: "
// and the place's name, then the text formatted from `format`. Cost: O(length of the message).
__attribute__((format(printf, 5, 6))) void refuse(char *why, std::size_t size, Pos pos, Place place,
                                                  const char *format, ...) {
  char what[64];
  name_place(place, false, what, sizeof what);
  std::size_t len = put_position(why, size, pos);
  append(why, size, &len, "%s: ", what);
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(why + len, size - len, format, args);
  va_end(args);
}

// Reads the value at place `at` into *token, or writes why it could not into why[0..size) and
// returns false: the input ends, fails, or holds something other than an integer there. A value
// beyond 32 bits is returned as TOO_LARGE, for the caller to refuse in the terms of its range. A
// failed read (not the input's end) is reported with the system's reason; before any value, it
// names standard input rather than a place. Cost: O(characters of the value), and a message only
// on a refusal.
bool read_value(Input *in, Place at, Token *token, char *why, std::size_t size) {
  *token = next_value(in);
  const bool failed = std::ferror(in->file) != 0;  // a failed read ends like the input
  if ((token->found == VALUE || token->found == TOO_LARGE) && !failed) return true;
  if (failed && at.cube == 0 && at.value == 1) {
    std::snprintf(why, size, "cannot read standard input: %s", std::strerror(errno));
  } else if (failed) {
    refuse(why, size, in->next, at, "cannot read the input: %s", std::strerror(errno));
  } else if (token->found == END) {
    char what[96];
    name_place(at, true, what, sizeof what);
    std::snprintf(why, size, "line %lld: input ends before %s", token->at.line, what);
  } else {
    refuse(why, size, token->at, at, "expected a decimal integer, found %s", token->text);
  }
  return false;
}

// Writes into out[0..size) the value of a token read as an integer: its decimal digits, or their
// shortened form if it is beyond 32 bits. Cost: O(1).
void show_value(const Token &token, char *out, std::size_t size) {
  if (token.found == TOO_LARGE)
    std::snprintf(out, size, "%s", token.text);
  else
    std::snprintf(out, size, "%lld", token.value);
}

// Whether a token read as an integer lies in lo..hi. Cost: O(1).
bool in_range(const Token &token, int lo, int hi) {
  return token.found == VALUE && token.value >= lo && token.value <= hi;
}

// Writes into out[0..size) the labels 1..6 that row[1..6] lacks: "4", "3 and 4", "2, 3 and 4".
// Pre: some label is lacking. Cost: O(1).
void name_missing(const int row[7], char *out, std::size_t size) {
  int lacking[6], count = 0;
  for (int label = 1; label <= 6; ++label) {
    bool seen = false;
    for (int j = 1; j <= 6; ++j) seen = seen || row[j] == label;
    if (!seen) lacking[count++] = label;
  }
  std::size_t len = 0;
  out[0] = '\0';
  for (int k = 0; k < count; ++k)
    append(out, size, &len, "%s%d", k == 0 ? "" : k == count - 1 ? " and " : ", ", lacking[k]);
  append(out, size, &len, count == 1 ? " is missing" : " are missing");
}

}  // namespace

bool read_input(std::FILE *file, char *why, std::size_t size) {
  Input in{file, Pos{}, Pos{}};
  Token token;
  char shown[160];
  if (!read_value(&in, Place{0, 1}, &token, why, size)) return false;
  if (!in_range(token, 1, N - 1)) {
    show_value(token, shown, sizeof shown);
    refuse(why, size, token.at, Place{0, 1},
           "%s is out of range; the number of cubes must be 1..%d", shown, N - 1);
    return false;
  }
  const int count = static_cast<int>(token.value);
  if (!read_value(&in, Place{0, 2}, &token, why, size)) return false;
  if (token.found == TOO_LARGE) {
    refuse(why, size, token.at, Place{0, 2}, "%s is outside the signed 32-bit range", token.text);
    return false;
  }
  n = count;
  m = static_cast<int>(token.value);
  for (int i = 1; i <= n; ++i) {
    int p[7] = {0};
    Pos at[7];
    for (int j = 1; j <= 6; ++j) {
      if (!read_value(&in, Place{i, j}, &token, why, size)) return false;
      if (!in_range(token, 1, 6)) {
        show_value(token, shown, sizeof shown);
        refuse(why, size, token.at, Place{i, j}, "label %s is not in 1..6", shown);
        return false;
      }
      p[j] = static_cast<int>(token.value);
      at[j] = token.at;
    }
    // Each label once: the first repeat is named at its second place, with what is missing.
    for (int j = 2; j <= 6; ++j)
      for (int k = 1; k < j; ++k)
        if (p[k] == p[j]) {
          char missing[64];
          name_missing(p, missing, sizeof missing);
          std::size_t len = put_position(why, size, at[j]);
          append(why, size, &len, "cube %d: label %d appears twice (values %d and %d); %s", i, p[j],
                 k, j, missing);
          return false;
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
