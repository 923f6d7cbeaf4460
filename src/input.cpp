// The reader (see input.h): values are read a character at a time, with the line and column of
// each, so that a refusal can say where; a token that is refused is kept only in bounded pieces
// for its message, so a token of any length is safe.
#include "input.h"

#include <cerrno>
#include <cstring>

#include "chaincount.h"
#include "text.h"

namespace {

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
// belong. Only bounded pieces are kept.
struct TokenPieces {
  long long number_length = 0;  // characters in the number part
  char head[SHOWN];             // its first SHOWN characters
  char tail[TAIL];              // its last TAIL characters, oldest first
  bool negative = false;        // the sign is '-'
  long long significant = 0;    // digits after the leading zeros
  char digits[SHOWN];           // the first SHOWN of those digits
  int rest = 0;                 // characters kept from the wrong one on
  char after[SHOWN];            // those characters
  bool more = false;            // the token goes on past what `after` keeps
};

// Adds character c to the number part of `t`.
void add_to_number(TokenPieces *t, int c) {
  if (t->number_length < SHOWN) t->head[t->number_length] = static_cast<char>(c);
  std::memmove(t->tail, t->tail + 1, TAIL - 1);
  t->tail[TAIL - 1] = static_cast<char>(c);
  ++t->number_length;
  if (is_digit(c) && (t->significant > 0 || c != '0')) {
    if (t->significant < SHOWN) t->digits[t->significant] = static_cast<char>(c);
    ++t->significant;
  }
}

// Appends a quote of a token that is not an integer, one that always shows the character that
// is wrong: the whole token if it has at most SHOWN characters; its first SHOWN if the wrong one
// is among the first SHOWN - AFTER + 1; otherwise the start of the number, then its last digits
// with the wrong character and what follows. A part left out is marked by "..." outside the
// quotes, so the quotes hold only the token's own characters.
void add_bad_token(Message *text, const TokenPieces &t) {
  char piece[SHOWN];
  if (t.number_length <= SHOWN - AFTER || (t.number_length + t.rest <= SHOWN && !t.more)) {
    const int from_number = static_cast<int>(t.number_length);
    const int from_rest = t.rest < SHOWN - from_number ? t.rest : SHOWN - from_number;
    std::memcpy(piece, t.head, static_cast<std::size_t>(from_number));
    std::memcpy(piece + from_number, t.after, static_cast<std::size_t>(from_rest));
    add_quoted(text, piece,
               static_cast<std::size_t>(from_number) + static_cast<std::size_t>(from_rest));
    if (t.more || from_rest < t.rest) add_text(text, "...");
    return;
  }
  add_quoted(text, t.head, HEAD);
  add_text(text, "...");
  const int from_rest = t.rest < AFTER ? t.rest : AFTER;
  std::memcpy(piece, t.tail, TAIL);
  std::memcpy(piece + TAIL, t.after, static_cast<std::size_t>(from_rest));
  add_quoted(text, piece, TAIL + static_cast<std::size_t>(from_rest));
  if (t.more || from_rest < t.rest) add_text(text, "...");
}

// Appends a value that is out of range, as its sign and significant digits (leading zeros left
// out), or, for more than SHOWN digits, the first SHOWN and their count.
void add_large_value(Message *text, const TokenPieces &t) {
  const int shown = t.significant < SHOWN ? static_cast<int>(t.significant) : SHOWN;
  if (t.negative) add_text(text, "-");
  add_bytes(text, t.digits, static_cast<std::size_t>(shown));
  if (t.significant > SHOWN) {
    add_text(text, "... (");
    add_number(text, t.significant);
    add_text(text, " digits)");
  }
}

// Where a character stands in the input: 1-based, counting bytes; a line ends at each line feed.
struct Position {
  long long line = 1;
  long long column = 1;
};

// The input and the position of its next character.
struct Input {
  std::FILE *file;
  Position next;  // where the next character read stands
  Position last;  // where it stood before the last read, to step back to
};

// Reads one character of the input and moves past it.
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

// Pushes back c, the character that get() read last.
void unget(Input *in, int c) {
  std::ungetc(c, in->file);
  in->next = in->last;
}

// What one read of a value found: the value, or what was wrong, and where.
struct Token {
  Found found = END;
  long long value = 0;  // for VALUE
  char shown[160];      // for NOT_INTEGER, the token quoted; for TOO_LARGE, its digits shown
  Position at;          // where the token starts or, for END, where the input ended
};

// Reads the next value: skips white space, then reads an optional sign and decimal digits.
// A value ends at white space, at a sign (the start of the next value) or at the end of input;
// the character after it is pushed back unread. Returns VALUE with the value if it fits in 32
// bits; END if only white space was left; NOT_INTEGER or TOO_LARGE with the offending token
// shown. Cost: O(characters of the token); of a token that is not an integer, at most SHOWN
// characters past the number part are read.
Token next_value(Input *in) {
  Token token;
  TokenPieces t;
  Message shown = start_message(token.shown, sizeof token.shown);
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
    add_bad_token(&shown, t);
    if (t.number_length == 0 && t.rest >= 3 && std::memcmp(t.after, "\xef\xbb\xbf", 3) == 0)
      add_text(&shown, ", which starts with a UTF-8 byte-order mark");
    token.found = NOT_INTEGER;
    return token;
  }
  if (c != EOF) unget(in, c);
  if (t.negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) {
    add_large_value(&shown, t);
    token.found = TOO_LARGE;
    return token;
  }
  token.value = value;
  token.found = VALUE;
  return token;
}

// Which value of the input is being read: n, m, or one label of a cube row.
enum FieldKind { FIELD_N, FIELD_M, FIELD_LABEL };
struct Field {
  FieldKind kind;
  int cube = 0;   // for a label: the cube, 1..n
  int value = 0;  // for a label: which of the cube's six values, 1..6
};

// Appends the name of a field ("n", "m" or "cube 3, value 2") and, if `missing`, what is
// missing when the input ends there. Pre: for a label, n has been read.
void add_field_name(Message *why, Field field, bool missing) {
  switch (field.kind) {
    case FIELD_N:
      add_text(why, missing ? "n, the number of cubes" : "n");
      return;
    case FIELD_M:
      add_text(why, missing ? "m, the flip threshold" : "m");
      return;
    case FIELD_LABEL:
      break;
  }
  add_text(why, "cube ");
  add_number(why, field.cube);
  add_text(why, ", value ");
  add_number(why, field.value);
  if (missing) {
    add_text(why, " (n = ");
    add_number(why, n);
    add_text(why, ", 6 labels per cube)");
  }
}

// Appends the position of a byte of the input: "line L, column C: ".
void add_position(Message *why, Position at) {
  add_text(why, "line ");
  add_number(why, at.line);
  add_text(why, ", column ");
  add_number(why, at.column);
  add_text(why, ": ");
}

// Starts the refusal of the value of `field` at `at`: "line L, column C: " and the field's name.
void start_refusal(Message *why, Position at, Field field) {
  add_position(why, at);
  add_field_name(why, field, false);
  add_text(why, ": ");
}

// Reads the value of `field` into *token, or writes into *why why it could not and returns
// false: the input ends, fails, or holds something other than an integer there. A value beyond
// 32 bits is returned as TOO_LARGE, for the caller to refuse in the terms of its range. A failed
// read (not the input's end) is reported with the system's reason and the place where the value
// being read starts, or where the read failed if no byte of it was read; at n, it names
// standard input instead. Cost: O(characters of the value), and a message only on a refusal.
bool read_value(Input *in, Field field, Token *token, Message *why) {
  *token = next_value(in);
  const bool failed = std::ferror(in->file) != 0;  // a failed read ends like the input
  if ((token->found == VALUE || token->found == TOO_LARGE) && !failed) return true;
  if (failed && field.kind == FIELD_N) {
    add_text(why, "cannot read standard input: ");
    add_text(why, std::strerror(errno));
  } else if (failed) {
    start_refusal(why, token->found == END ? in->next : token->at, field);
    add_text(why, "cannot read the input: ");
    add_text(why, std::strerror(errno));
  } else if (token->found == END) {
    add_text(why, "line ");
    add_number(why, token->at.line);
    add_text(why, ": input ends before ");
    add_field_name(why, field, true);
  } else {
    start_refusal(why, token->at, field);
    add_text(why, "expected a decimal integer, found ");
    add_text(why, token->shown);
  }
  return false;
}

// Appends the value of a token read as an integer: its decimal digits, or their shortened form
// if it is beyond 32 bits.
void add_value(Message *why, const Token &token) {
  if (token.found == TOO_LARGE)
    add_text(why, token.shown);
  else
    add_number(why, token.value);
}

// Whether a token read as an integer lies in lo..hi.
bool in_range(const Token &token, int lo, int hi) {
  return token.found == VALUE && token.value >= lo && token.value <= hi;
}

// Appends the labels 1..6 that row[1..6] lacks, and that they are missing: "4 is missing",
// "3 and 4 are missing". Pre: some label is lacking.
void add_missing(Message *why, const int row[7]) {
  int lacking[6], count = 0;
  for (int label = 1; label <= 6; ++label) {
    bool seen = false;
    for (int j = 1; j <= 6; ++j) seen = seen || row[j] == label;
    if (!seen) lacking[count++] = label;
  }
  add_list(why, lacking, count);
  add_text(why, count == 1 ? " is missing" : " are missing");
}

// Appends the refusal of a row whose value `repeat` repeats an earlier one: where the repeat
// stands, every value that holds the label, and the labels that the row lacks.
// Pre: row[repeat] equals an earlier value of row[1..6].
void add_repeat_refusal(Message *why, int cube, const int row[7], int repeat, Position at) {
  int holding[6], count = 0;
  for (int v = 1; v <= 6; ++v)
    if (row[v] == row[repeat]) holding[count++] = v;
  add_position(why, at);
  add_text(why, "cube ");
  add_number(why, cube);
  add_text(why, ": label ");
  add_number(why, row[repeat]);
  add_text(why, " appears ");
  if (count == 2) {
    add_text(why, "twice");
  } else {
    add_number(why, count);
    add_text(why, " times");
  }
  add_text(why, " (values ");
  add_list(why, holding, count);
  add_text(why, "); ");
  add_missing(why, row);
}

// The first value of row[1..6] that repeats an earlier one, or 0 if each label appears once.
int first_repeat(const int row[7]) {
  for (int j = 2; j <= 6; ++j)
    for (int k = 1; k < j; ++k)
      if (row[k] == row[j]) return j;
  return 0;
}

// Reads n into *cubes and m into *threshold, or writes into *why why not.
// Cost: O(characters read).
bool read_n_and_m(Input *in, int *cubes, int *threshold, Message *why) {
  Token token;
  if (!read_value(in, Field{FIELD_N}, &token, why)) return false;
  if (!in_range(token, 1, N - 1)) {
    start_refusal(why, token.at, Field{FIELD_N});
    add_value(why, token);
    add_text(why, " is out of range; the number of cubes must be 1..");
    add_number(why, N - 1);
    return false;
  }
  *cubes = static_cast<int>(token.value);
  if (!read_value(in, Field{FIELD_M}, &token, why)) return false;
  if (token.found == TOO_LARGE) {
    start_refusal(why, token.at, Field{FIELD_M});
    add_value(why, token);
    add_text(why, " is outside the signed 32-bit range");
    return false;
  }
  *threshold = static_cast<int>(token.value);
  return true;
}

// Reads the six labels of cube `cube` into row[1..6], each in 1..6 and each once, or writes
// into *why why not. Cost: O(characters read).
bool read_row(Input *in, int cube, int row[7], Message *why) {
  Position at[7];
  for (int j = 1; j <= 6; ++j) {
    Token token;
    const Field field{FIELD_LABEL, cube, j};
    if (!read_value(in, field, &token, why)) return false;
    if (!in_range(token, 1, 6)) {
      start_refusal(why, token.at, field);
      add_text(why, "label ");
      add_value(why, token);
      add_text(why, " is not in 1..6");
      return false;
    }
    row[j] = static_cast<int>(token.value);
    at[j] = token.at;
  }
  // Each label once: the first repeat is named at its second place.
  const int repeat = first_repeat(row);
  if (repeat == 0) return true;
  add_repeat_refusal(why, cube, row, repeat, at[repeat]);
  return false;
}

}  // namespace

bool read_input(std::FILE *file, Message *why) {
  Input in{file, Position{}, Position{}};
  int cubes = 0, threshold = 0;
  if (!read_n_and_m(&in, &cubes, &threshold, why)) return false;
  n = cubes;
  m = threshold;
  for (int i = 1; i <= n; ++i) {
    int p[7] = {0};
    if (!read_row(&in, i, p, why)) return false;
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
