// The pieces of a token and their quote (see token.h).
#include "token.h"

#include <cstring>

void add_to_number(TokenPieces *t, int c) {
  if (t->number_length < QUOTED_LENGTH) t->head[t->number_length] = static_cast<char>(c);
  std::memmove(t->tail, t->tail + 1, TAIL_LENGTH - 1);
  t->tail[TAIL_LENGTH - 1] = static_cast<char>(c);
  ++t->number_length;
  if (is_digit(c) && (t->significant > 0 || c != '0')) {
    if (t->significant < QUOTED_LENGTH) t->digits[t->significant] = static_cast<char>(c);
    ++t->significant;
  }
}

namespace {

constexpr int HEAD_LENGTH = 8;   // characters of a long number quoted before the part left out
constexpr int AFTER_LENGTH = 8;  // characters quoted from the wrong one on, after a long number

// The two-piece quote of a long number, and a value out of range with its count of digits, are
// no longer than the one-piece quote that LONGEST_SHOWN_TOKEN allows for.
static_assert(longest_quote(HEAD_LENGTH) + 3 + longest_quote(TAIL_LENGTH + AFTER_LENGTH) + 3 <=
                  longest_quote(QUOTED_LENGTH) + 3,
              "the quote of a long number fits where the shown token is kept");
static_assert(1 + QUOTED_LENGTH + sizeof "... ( digits)" - 1 + LONGEST_NUMBER <=
                  LONGEST_SHOWN_TOKEN,
              "a value out of range fits where the shown token is kept");

// The quote of add_bad_token, without the note on a byte-order mark.
void add_quote_of(Message *text, const TokenPieces &t) {
  char piece[QUOTED_LENGTH];
  if (t.number_length <= QUOTED_LENGTH - AFTER_LENGTH ||
      (t.number_length + t.rest <= QUOTED_LENGTH && !t.more)) {
    const int from_number = static_cast<int>(t.number_length);
    const int from_rest =
        t.rest < QUOTED_LENGTH - from_number ? t.rest : QUOTED_LENGTH - from_number;
    std::memcpy(piece, t.head, static_cast<std::size_t>(from_number));
    std::memcpy(piece + from_number, t.after, static_cast<std::size_t>(from_rest));
    add_quoted(text, piece,
               static_cast<std::size_t>(from_number) + static_cast<std::size_t>(from_rest));
    if (t.more || from_rest < t.rest) add_text(text, "...");
    return;
  }
  add_quoted(text, t.head, HEAD_LENGTH);
  add_text(text, "...");
  const int from_rest = t.rest < AFTER_LENGTH ? t.rest : AFTER_LENGTH;
  std::memcpy(piece, t.tail, TAIL_LENGTH);
  std::memcpy(piece + TAIL_LENGTH, t.after, static_cast<std::size_t>(from_rest));
  add_quoted(text, piece, TAIL_LENGTH + static_cast<std::size_t>(from_rest));
  if (t.more || from_rest < t.rest) add_text(text, "...");
}

}  // namespace

void add_bad_token(Message *text, const TokenPieces &t) {
  add_quote_of(text, t);
  if (t.number_length == 0 && t.rest >= 3 && std::memcmp(t.after, "\xef\xbb\xbf", 3) == 0)
    add_text(text, BYTE_ORDER_MARK_NOTE);
}

void add_large_value(Message *text, const TokenPieces &t) {
  const int shown = t.significant < QUOTED_LENGTH ? static_cast<int>(t.significant) : QUOTED_LENGTH;
  if (t.negative) add_text(text, "-");
  add_bytes(text, t.digits, static_cast<std::size_t>(shown));
  if (t.significant > QUOTED_LENGTH) {
    add_text(text, "... (");
    add_number(text, t.significant);
    add_text(text, " digits)");
  }
}
