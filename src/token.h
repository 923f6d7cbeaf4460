// A token of the input as a refusal shows it: the bounded pieces of its characters that are
// kept while it is read, and their quote, which always shows the character that is wrong. A
// token of any length takes the same few bytes. Covered by the refusal tables of
// tests/input_test.cpp and the fuzz target tests/fuzz/read_fuzz.cpp.
#pragma once

#include "text.h"

constexpr int QUOTED_LENGTH = 24;  // characters of a token quoted in one piece, and kept of its
                                   // head, its digits and what follows the wrong character
constexpr int TAIL_LENGTH = 4;     // characters of a number kept right before the wrong one

// The white space that separates values: the six characters that formatted input skips.
inline bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// A decimal digit, whatever the locale.
inline bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// What is kept of one token's characters for a message. A token is a number part (an optional
// sign and digits) and, if it is not an integer, the rest from the first character that does not
// belong. Only bounded pieces are kept.
struct TokenPieces {
  long long number_length = 0;  // characters in the number part
  char head[QUOTED_LENGTH];     // its first QUOTED_LENGTH characters
  char tail[TAIL_LENGTH];       // its last TAIL_LENGTH characters, oldest first
  bool negative = false;        // the sign is '-'
  long long significant = 0;    // digits after the leading zeros
  char digits[QUOTED_LENGTH];   // the first QUOTED_LENGTH of those digits
  int rest = 0;                 // characters kept from the wrong one on
  char after[QUOTED_LENGTH];    // those characters
  bool more = false;            // the token goes on past what `after` keeps
};

// The note after the quote of a token that starts with a UTF-8 byte-order mark.
constexpr char BYTE_ORDER_MARK_NOTE[] = ", which starts with a UTF-8 byte-order mark";

// The most characters that add_bad_token or add_large_value appends: a quote of QUOTED_LENGTH
// bytes, the "..." after it, and the note on a byte-order mark (token.cpp checks that its other
// forms are shorter).
constexpr std::size_t LONGEST_SHOWN_TOKEN =
    longest_quote(QUOTED_LENGTH) + 3 + sizeof BYTE_ORDER_MARK_NOTE - 1;

// Adds character c to the number part of `t`. Cost: O(TAIL_LENGTH).
void add_to_number(TokenPieces *t, int c);

// Appends a quote of a token that is not an integer, one that always shows the character that
// is wrong: the whole token if it has at most QUOTED_LENGTH characters; its first QUOTED_LENGTH if
// the wrong one is among the first QUOTED_LENGTH - AFTER_LENGTH + 1 (token.cpp); otherwise the
// start of the number, then its last digits with the wrong character and what follows. A part left
// out is marked by "..." outside the quotes, so the quotes hold only the token's own characters. A
// token that starts with a UTF-8 byte-order mark is named so after the quote.
void add_bad_token(Message *text, const TokenPieces &t);

// Appends a value that is out of range, as its sign and significant digits (leading zeros left
// out), or, for more than QUOTED_LENGTH digits, the first QUOTED_LENGTH and their count.
void add_large_value(Message *text, const TokenPieces &t);
