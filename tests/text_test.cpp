// The message builder and the quote (text.h): a message cut to any buffer, a quote in any
// buffer and cut only between escapes, numbers at the ends of their range.
#include "text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"

namespace {

// Reads `text` with a buffer of exactly `size` bytes for the refusal, and returns what is in it.
std::string refusal_in(const std::string &text, std::size_t size) {
  std::unique_ptr<char[]> why(new char[size]);
  EXPECT_FALSE(read_from(text, why.get(), size));
  return std::string(why.get(), strnlen(why.get(), size));
}

TEST(Messages, ARefusalCutToAnyBufferIsTheStartOfTheWholeOne) {
  // Each buffer is exactly its size, so that AddressSanitizer sees a write past its end.
  const std::string inputs[] = {
      "1 -" + std::string(40, '7') + "e99999999",       // a quote cut in two pieces
      "1 0\n1 " + std::string(50, '1') + " 3 4 5 6\n",  // a value shown by its count of digits
      "1 0\n1 1 1 2 3 4\n",                             // a repeat with what is missing
      "2 0\n1 2 3 4 5 6\n",                             // the end of the input
  };
  for (const std::string &input : inputs) {
    const std::string whole = refusal_in(input, 512);
    for (std::size_t size = 1; size <= whole.size() + 1; ++size) {
      const std::string cut = refusal_in(input, size);
      ASSERT_LT(cut.size(), size) << "not NUL-terminated in " << size << " bytes: " << whole;
      EXPECT_EQ(cut, whole.substr(0, size - 1)) << size << " bytes";
    }
  }
}

TEST(Messages, AQuoteInAnyBufferStaysInsideIt) {
  const std::string token = "a'b\\c\x7f d";
  for (std::size_t size = 0; size <= 32; ++size) {
    std::unique_ptr<char[]> out(new char[size]);
    const std::size_t length = quote(token.data(), token.size(), out.get(), size);
    if (size == 0) continue;
    ASSERT_EQ(std::strlen(out.get()), length) << size << " bytes";
    ASSERT_LT(length, size) << size << " bytes";
    if (size >= 3) {
      EXPECT_TRUE(out[0] == '\'' && out[length - 1] == '\'') << out.get();
    } else {
      EXPECT_STREQ(out.get(), "") << size << " bytes: no room for a quote";
    }
  }
}

// A token and how each of its bytes reads inside a quote, written out by hand: a quote or
// backslash escaped, printable ASCII as itself, every other byte (white space, DEL, bytes from
// 128) as \xHH.
struct Escapes {
  std::string token;
  std::vector<std::string> pieces;
};

const Escapes ESCAPES[] = {
    {"'", {"\\'"}},
    {"\x7f"
     "a",
     {"\\x7f", "a"}},
    {"a'b\\c\x7f d", {"a", "\\'", "b", "\\\\", "c", "\\x7f", "\\x20", "d"}},
    {"\xff\xfe", {"\\xff", "\\xfe"}},
    {"\t!~\x01", {"\\x09", "!", "~", "\\x01"}},
    {"abc", {"a", "b", "c"}},
    {"", {}},
};

// The quote that fits in `size` bytes with its NUL: as many whole pieces as fit before the
// closing quote, between quotes; nothing below 3 bytes.
std::string expected_quote(const std::vector<std::string> &pieces, std::size_t size) {
  if (size < 3) return "";
  std::string inside;
  for (const std::string &piece : pieces) {
    if (inside.size() + piece.size() + 3 > size) break;  // the quotes and the NUL
    inside += piece;
  }
  return "'" + inside + "'";
}

TEST(Messages, ACutQuoteIsTheWholeQuoteCutBetweenEscapes) {
  for (const Escapes &row : ESCAPES)
    for (std::size_t size = 0; size <= 40; ++size) {
      std::unique_ptr<char[]> out(new char[size + 1]);
      out[0] = 'x';
      const std::size_t length = quote(row.token.data(), row.token.size(), out.get(), size);
      const std::string expected = expected_quote(row.pieces, size);
      EXPECT_EQ(length, expected.size()) << size << " bytes for " << expected_quote(row.pieces, 99);
      if (size > 0) {
        EXPECT_EQ(std::string(out.get()), expected) << size << " bytes";
      }
    }
}

TEST(Messages, TextThenAQuoteStaysInsideTheBuffer) {
  const std::string token = "a'b\x7f";
  const std::vector<std::string> pieces = {"a", "\\'", "b", "\\x7f"};
  for (std::size_t size = 1; size <= 24; ++size) {
    // Exactly `size` bytes, so that AddressSanitizer sees a write past the end.
    std::unique_ptr<char[]> buffer(new char[size]);
    Message text = start_message(buffer.get(), size);
    add_text(&text, "ab");
    const std::size_t before = text.length;
    add_quoted(&text, token.data(), token.size());
    ASSERT_LT(text.length, size) << size << " bytes";
    EXPECT_EQ(std::strlen(buffer.get()), text.length) << size << " bytes";
    EXPECT_EQ(std::string(buffer.get() + before), expected_quote(pieces, size - before))
        << size << " bytes";
  }
}

TEST(Messages, AFreshMessageIsEmpty) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  const Message text = start_message(buffer, sizeof buffer);
  EXPECT_EQ(text.length, 0u);
  EXPECT_STREQ(buffer, "");
}

TEST(Messages, NumbersAtTheEndsOfTheirRange) {
  const struct {
    long long value;
    const char *text;
  } cases[] = {
      {LLONG_MIN, "-9223372036854775808"},
      {LLONG_MAX, "9223372036854775807"},
      {0, "0"},
      {-1, "-1"},
      {10, "10"},
      {-2147483648LL, "-2147483648"},
  };
  for (const auto &c : cases) {
    char buffer[32];
    Message text = start_message(buffer, sizeof buffer);
    add_number(&text, c.value);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(text.length, std::strlen(c.text));
  }
}

// The system's reason is cut only past LONGEST_REASON: every reason that the C library names is
// appended whole (an error number it does not name reads "Unknown error N").
TEST(Messages, EveryReasonOfTheCLibraryIsGivenWhole) {
  int named = 0;
  for (int error = 0; error < 4096; ++error) {
    const std::string reason = std::strerror(error);
    if (reason.rfind("Unknown error", 0) == 0) continue;
    ++named;
    char buffer[4 * LONGEST_REASON];
    Message text = start_message(buffer, sizeof buffer);
    add_reason(&text, error);
    EXPECT_EQ(std::string(buffer), reason) << "error " << error;
  }
  EXPECT_GT(named, 30) << "the C library names hardly any error";
}

}  // namespace
