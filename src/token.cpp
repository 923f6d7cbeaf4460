// The pieces of a token and their quote (see token.h).
#include "token.h"

#include <cstring>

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

namespace {

// The quote of add_bad_token, without the note on a byte-order mark.
void add_quote_of(Message *text, const TokenPieces &t) {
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

}  // namespace

void add_bad_token(Message *text, const TokenPieces &t) {
  add_quote_of(text, t);
  if (t.number_length == 0 && t.rest >= 3 && std::memcmp(t.after, "\xef\xbb\xbf", 3) == 0)
    add_text(text, ", which starts with a UTF-8 byte-order mark");
}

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
