// The message builder and the quote (text.h): a message cut to any buffer, a quote in any
// buffer.
#include "text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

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

}  // namespace
