// Text of the program's messages: a builder over a buffer of fixed size that can never overrun,
// and the quote of a token so that it reads back unambiguously. Nothing is allocated: every
// buffer is the caller's. Covered by tests/text_test.cpp, and through the messages of the
// refusal tables of tests/input_test.cpp.
#pragma once

#include <cstddef>

// A line of text being built in text[0..size). text[length] is always its terminating NUL, so
// length < size whatever is added: what does not fit is cut off (by add_bytes, or by the quote,
// which leaves out the escapes that do not fit before its closing quote).
struct Message {
  char *text;
  std::size_t size;
  std::size_t length;
};

// An empty message over buffer[0..size). Pre: size >= 1.
Message start_message(char *buffer, std::size_t size);

// Appends bytes[0..count), as much of it as fits. Cost: O(count).
void add_bytes(Message *message, const char *bytes, std::size_t count);

// Appends a NUL-terminated text, as much of it as fits.
void add_text(Message *message, const char *text);

// The most characters that add_number appends: a sign and 19 digits.
constexpr std::size_t LONGEST_NUMBER = 20;

// Appends `value` in decimal, with a '-' if it is negative.
void add_number(Message *message, long long value);

// The most characters of the system's reason for an error that add_reason appends: the texts
// of glibc and musl are all shorter, and a longer one is cut.
constexpr std::size_t LONGEST_REASON = 64;

// Appends the system's reason for the error number `error` (strerror), at most LONGEST_REASON
// characters of it.
void add_reason(Message *message, int error);

// Appends items[0..count) in decimal as an English list: "4", "3 and 4", "2, 3 and 4".
void add_list(Message *message, const int *items, int count);

// The most characters that quote() writes for `length` bytes: each byte as \xHH, and the
// two quotes.
constexpr std::size_t longest_quote(std::size_t length) {
  return 4 * length + 2;
}

// Appends the quote of text[0..length) that quote() writes into the room that is left.
void add_quoted(Message *message, const char *text, std::size_t length);

// Writes text[0..length) between single quotes into out[0..size), NUL-terminated, so that it
// reads back unambiguously: a quote or backslash is written as \' or \\, and a byte that is not
// printable ASCII (white space included) as \xHH. An escape is written whole or not at all, and
// the closing quote always fits: bytes that do not fit before it are left out. With size < 3
// only the NUL is written (if size > 0). Returns the number of characters written.
// Cost: O(length).
std::size_t quote(const char *text, std::size_t length, char *out, std::size_t size);
