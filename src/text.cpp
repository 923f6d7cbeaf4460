// The message builder and the quote of a token (see text.h).
#include "text.h"

#include <cassert>
#include <cstring>

Message start_message(char *buffer, std::size_t size) {
  assert(size >= 1);
  buffer[0] = '\0';
  return Message{buffer, size, 0};
}

void add_bytes(Message *message, const char *bytes, std::size_t count) {
  const std::size_t room = message->size - 1 - message->length;
  const std::size_t taken = count < room ? count : room;
  std::memcpy(message->text + message->length, bytes, taken);
  message->length += taken;
  message->text[message->length] = '\0';
}

void add_text(Message *message, const char *text) {
  add_bytes(message, text, std::strlen(text));
}

void add_number(Message *message, long long value) {
  // Digits from the last, on the magnitude as unsigned so that the least value has one too.
  char digits[LONGEST_NUMBER];
  std::size_t first = sizeof digits;
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[--first] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--first] = '-';
  add_bytes(message, digits + first, sizeof digits - first);
}

void add_reason(Message *message, int error) {
  const char *reason = std::strerror(error);
  const std::size_t length = std::strlen(reason);
  add_bytes(message, reason, length < LONGEST_REASON ? length : LONGEST_REASON);
}

void add_list(Message *message, const int *items, int count) {
  for (int k = 0; k < count; ++k) {
    add_text(message, k == 0 ? "" : k == count - 1 ? " and " : ", ");
    add_number(message, items[k]);
  }
}

void add_quoted(Message *message, const char *text, std::size_t length) {
  char *const end = message->text + message->length;
  message->length += quote(text, length, end, message->size - message->length);
}

namespace {

// Writes into piece[] how byte c reads inside a quote and returns its length: itself, an escaped
// quote or backslash, or \xHH for every byte outside printable ASCII.
std::size_t escape(unsigned char c, char piece[4]) {
  static const char hex[] = "0123456789abcdef";
  if (c == '\'' || c == '\\') {
    piece[0] = '\\';
    piece[1] = static_cast<char>(c);
    return 2;
  }
  if (c > ' ' && c < 127) {
    piece[0] = static_cast<char>(c);
    return 1;
  }
  piece[0] = '\\';
  piece[1] = 'x';
  piece[2] = hex[c >> 4];
  piece[3] = hex[c & 15];
  return 4;
}

}  // namespace

std::size_t quote(const char *text, std::size_t length, char *out, std::size_t size) {
  if (size < 3) {  // no room for the two quotes and the NUL: an empty string, if anything
    if (size > 0) out[0] = '\0';
    return 0;
  }
  Message inside = start_message(out, size - 1);  // keeps a place for the closing quote
  add_text(&inside, "'");
  for (std::size_t i = 0; i < length; ++i) {
    char piece[4];
    const std::size_t k = escape(static_cast<unsigned char>(text[i]), piece);
    if (inside.length + k >= inside.size) break;  // an escape is never cut
    add_bytes(&inside, piece, k);
  }
  out[inside.length] = '\'';
  out[inside.length + 1] = '\0';
  return inside.length + 1;
}
