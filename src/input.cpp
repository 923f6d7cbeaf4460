// The reader (see input.h): values are read a character at a time, with the line and column of
// each, so that a refusal can say where; a token that is refused is kept only in bounded pieces
// for its message (token.h), so a token of any length is safe.
#include "input.h"

#include <cassert>
#include <cerrno>

#include "chaincount.h"
#include "platform.h"
#include "text.h"
#include "token.h"

namespace {

// What one attempt to read a value found.
enum Found { VALUE, END, NOT_INTEGER, TOO_LARGE };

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
  const int c = next_byte(in->file);  // only the thread of the count reads the input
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

// What one read of a value found: the value, or what was wrong, and where. (The pieces of its
// characters that a quote needs are TokenPieces, token.h.)
struct ValueRead {
  Found found = END;
  long long value = 0;                  // for VALUE
  char shown[LONGEST_SHOWN_TOKEN + 1];  // for NOT_INTEGER, the token quoted; for TOO_LARGE,
                                        // its digits shown
  Position at;                          // where the token starts or, for END, where the input ended
};

// Skips white space and returns the first character after it, or EOF.
int skip_space(Input *in) {
  int c = get(in);
  while (is_space(c)) c = get(in);
  return c;
}

// Whether c, the character after a number's digits, ends the number: white space, a sign (the
// start of the next value) or the end of input.
bool ends_number(int c) {
  return c == EOF || is_space(c) || c == '+' || c == '-';
}

// Reads an optional sign and decimal digits from c on into *t, and their value into *value;
// returns the first character after them. Stops growing the value once it is past the 32-bit
// range, which it then stays beyond: it is refused, but its digits are read.
int read_number(Input *in, int c, TokenPieces *t, long long *value, bool *digits) {
  t->negative = c == '-';
  if (c == '+' || c == '-') {
    add_to_number(t, c);
    c = get(in);
  }
  *digits = false;
  *value = 0;
  while (is_digit(c)) {
    *digits = true;
    add_to_number(t, c);
    if (*value <= 2147483648LL) *value = *value * 10 + (c - '0');
    c = get(in);
  }
  if (t->negative) *value = -*value;
  return c;
}

// Keeps the rest of a token that is not an integer, from c on, up to a bound, for its message.
void read_rest(Input *in, int c, TokenPieces *t) {
  while (c != EOF && !is_space(c) && t->rest < QUOTED_LENGTH) {
    t->after[t->rest++] = static_cast<char>(c);
    c = get(in);
  }
  t->more = c != EOF && !is_space(c);
}

// Reads the next value: skips white space, then reads an optional sign and decimal digits.
// A value ends at white space, at a sign (the start of the next value) or at the end of input;
// the character after it is pushed back unread. Returns VALUE with the value if it fits in 32
// bits; END if only white space was left; NOT_INTEGER or TOO_LARGE with the offending token
// shown. Cost: O(characters of the token); of a token that is not an integer, at most QUOTED_LENGTH
// characters past the number part are read.
ValueRead next_value(Input *in) {
  ValueRead token;
  TokenPieces t;
  Message shown = start_message(token.shown, sizeof token.shown);
  int c = skip_space(in);
  token.at = in->last;
  if (c == EOF) {
    // The input ended on the line of its last character, which may be a line's final line feed.
    if (token.at.column == 1 && token.at.line > 1) --token.at.line;
    return token;
  }
  bool digits = false;
  long long value = 0;
  c = read_number(in, c, &t, &value, &digits);
  if (!digits || !ends_number(c)) {
    read_rest(in, c, &t);
    add_bad_token(&shown, t);  // names a byte-order mark too
    token.found = NOT_INTEGER;
    return token;
  }
  if (c != EOF) unget(in, c);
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
  assert(field.kind != FIELD_LABEL || n >= 1);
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
bool read_value(Input *in, Field field, ValueRead *token, Message *why) {
  *token = next_value(in);
  const bool failed = std::ferror(in->file) != 0;  // a failed read ends like the input
  if ((token->found == VALUE || token->found == TOO_LARGE) && !failed) return true;
  if (failed && field.kind == FIELD_N) {
    add_text(why, "cannot read standard input: ");
    add_reason(why, errno);
  } else if (failed) {
    start_refusal(why, token->found == END ? in->next : token->at, field);
    add_text(why, "cannot read the input: ");
    add_reason(why, errno);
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
void add_value(Message *why, const ValueRead &token) {
  if (token.found == TOO_LARGE)
    add_text(why, token.shown);
  else
    add_number(why, token.value);
}

// Whether a token read as an integer lies in lo..hi.
bool in_range(const ValueRead &token, int lo, int hi) {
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
  assert(count > 0);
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
  assert(count >= 2);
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
  ValueRead token;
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
    ValueRead token;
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
