// The program as its users see it: worked inputs with their exact outputs, refusals, and a
// failed write.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "run.h"

namespace {

std::string repeat(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

const std::string kPlain = "1 2 3 4 5 6\n";  // pairs 1-6, 2-4, 3-5
const std::string kSwap = "2 1 3 4 5 6\n";   // pairs 2-6, 1-4, 3-5

struct Worked {
  const char *name;
  std::string input;
  std::string output;
};

// The outputs are worked out by hand (or as 6 * 2^(n-1) mod 1000000007 for identical cubes).
const Worked kWorked[] = {
    {"one cube, m 0: keep on the cube", "1 0\n" + kPlain, "6\n"},
    {"one cube, m 1: a flip never returns", "1 1\n" + kPlain, "0\n"},
    {"two cubes, m 0: keep-keep and flip-flip", "2 0\n" + kPlain + kPlain, "12\n"},
    {"two cubes, m 1", "2 1\n" + kPlain + kPlain, "6\n"},
    {"two cubes, m 2", "2 2\n" + kPlain + kPlain, "6\n"},
    {"two cubes, m 3 above n", "2 3\n" + kPlain + kPlain, "0\n"},
    {"two cubes, m -5", "2 -5\n" + kPlain + kPlain, "12\n"},
    {"m is the smallest 32-bit value", "2 -2147483648\n" + kPlain + kPlain, "12\n"},
    {"m is the largest 32-bit value", "2 2147483647\n" + kPlain + kPlain, "0\n"},
    {"pairing by position: only 3 and 5 pair alike", "2 0\n" + kPlain + kSwap, "8\n"},
    {"four cubes paired two ways", "4 2\n" + kPlain + kSwap + kPlain + kSwap, "26\n"},
    {"31 cubes: 2^30 wraps", "31 0\n" + repeat(kPlain, 31), "442450902\n"},
    {"40 cubes: total beyond 2^31", "40 0\n" + repeat(kPlain, 40), "4534860270\n"},
    {"the largest n, 1099", "1099 0\n" + repeat(kPlain, 1099), "5199642492\n"},
    // Layout of the same values.
    {"all on one line", "2 0 1 2 3 4 5 6 1 2 3 4 5 6", "12\n"},
    {"one value per line", "2\n0\n1\n2\n3\n4\n5\n6\n1\n2\n3\n4\n5\n6\n", "12\n"},
    {"tabs", "2\t0\t1\t2\t3\t4\t5\t6\t1\t2\t3\t4\t5\t6", "12\n"},
    {"CRLF line ends", "2 0\r\n1 2 3 4 5 6\r\n1 2 3 4 5 6\r\n", "12\n"},
    {"vertical tab and form feed", "2\v0\f1 2 3 4 5 6 1 2 3 4 5 6", "12\n"},
    {"leading and trailing blank lines", "\n\n  2 0\n\n1 2 3 4 5 6 1 2 3 4 5 6\n\n\n", "12\n"},
    {"signs, and values touching at a sign", "2-5+1+2+3+4+5+6 1 2 3 4 5 +6", "12\n"},
    {"leading zeros", "0002 -0000000000000001\n001 2 3 4 5 6 1 2 3 4 5 06\n", "12\n"},
    {"values after the last row are not read", "1 0\n" + kPlain + "7 7 7 x\n", "6\n"},
    {"garbage after the last row is not read", "1 0\n1 2 3 4 5 6 \xff\x00 junk", "6\n"},
    {"a sign right after the last value", "1 0\n1 2 3 4 5 6-", "6\n"},
};

void PrintTo(const Worked &w, std::ostream *os) {
  *os << w.name;
}

class WorkedInput : public testing::TestWithParam<Worked> {};

TEST_P(WorkedInput, PrintsExactlyTheTotal) {
  const Worked &w = GetParam();
  Outcome r = run_chaincount(w.input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, w.output);
  EXPECT_EQ(r.err, "");
}

std::string test_name(const char *name) {
  std::string id;
  for (const char *c = name; *c; ++c) id += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return id;
}

// The test's name in the listing, made from the row's description.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case> &row) {
  return test_name(row.param.name);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedInput, testing::ValuesIn(kWorked), case_name<Worked>);

struct Refusal {
  const char *name;
  std::string input;
  std::string message;  // the whole line after "chaincount: "
};

const Refusal kRefusals[] = {
    {"empty input", "", "input ends before n, the number of cubes"},
    {"only white space", " \n\t\r\n", "input ends before n, the number of cubes"},
    {"no m", "1\n", "input ends before m, the flip threshold"},
    {"a short row", "1 0\n1 2 3", "input ends before cube 1, value 4 (n = 1, 6 labels a cube)"},
    {"a missing row", "2 0\n" + kPlain,
     "input ends before cube 2, value 1 (n = 2, 6 labels a cube)"},
    {"n is a word", "x 0\n", "n: expected a decimal integer, found 'x'"},
    {"m is a word", "1 zero\n", "m: expected a decimal integer, found 'zero'"},
    {"digits run into letters", "12abc 0\n", "n: expected a decimal integer, found '12abc'"},
    {"hexadecimal", "1 0x10\n", "m: expected a decimal integer, found '0x10'"},
    {"a lone sign", "+ 0\n", "n: expected a decimal integer, found '+'"},
    {"two signs", "1 0\n1 2 3 4 5 --6\n",
     "cube 1, value 6: expected a decimal integer, found '--6'"},
    {"a decimal fraction as the last value", "1 0\n1 2 3 4 5 6.5\n",
     "cube 1, value 6: expected a decimal integer, found '6.5'"},
    {"a NUL byte", std::string("1 0\n1 2 3\0 4 5 6\n", 16),
     "cube 1, value 3: expected a decimal integer, found '3\\x00'"},
    {"a long token is quoted in part", "1 " + std::string(500, 'a'),
     "m: expected a decimal integer, found '" + std::string(24, 'a') + "...'"},
    {"n beyond 32 bits", "2147483648 0\n", "n: 2147483648 is outside the signed 32-bit range"},
    {"m below 32 bits", "1 -2147483649\n", "m: -2147483649 is outside the signed 32-bit range"},
    {"m that would wrap to 0", "1 4294967296\n" + kPlain,
     "m: 4294967296 is outside the signed 32-bit range"},
    {"a label of many digits", "1 0\n1 99999999999999999999 3 4 5 6\n",
     "cube 1, value 2: 99999999999999999999 is outside the signed 32-bit range"},
    {"n is 0", "0 0\n", "n: 0 is out of range; the number of cubes must be 1..1099"},
    {"n is negative", "-1 0\n", "n: -1 is out of range; the number of cubes must be 1..1099"},
    {"n is 1100", "1100 0\n" + repeat(kPlain, 1100),
     "n: 1100 is out of range; the number of cubes must be 1..1099"},
    {"label 0", "1 0\n0 2 3 4 5 6\n", "cube 1, value 1: label 0 is not in 1..6"},
    {"label 7", "1 0\n1 2 7 4 5 6\n", "cube 1, value 3: label 7 is not in 1..6"},
    {"label -1", "1 0\n1 2 3 4 5 -1\n", "cube 1, value 6: label -1 is not in 1..6"},
    {"a repeated label", "1 0\n1 2 3 4 5 5\n",
     "cube 1: label 5 appears twice (values 5 and 6); each of 1..6 must appear once"},
    {"a repeated label on a later cube", "3 0\n" + kPlain + kPlain + "6 2 3 4 5 6\n",
     "cube 3: label 6 appears twice (values 1 and 6); each of 1..6 must appear once"},
    {"a bad label before a short row ends", "2 0\n" + kPlain + "1 9",
     "cube 2, value 2: label 9 is not in 1..6"},
};

void PrintTo(const Refusal &c, std::ostream *os) {
  *os << c.name;
}

class RefusedInput : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedInput, SaysWhatAndWhereAndFails) {
  const Refusal &c = GetParam();
  Outcome r = run_chaincount(c.input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "chaincount: " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedInput, testing::ValuesIn(kRefusals), case_name<Refusal>);

TEST(Input, AnUnreadableInputIsNotTakenForItsEnd) {
  struct {
    const char *path;
    const char *message;
  } cases[] = {
      {"/", "chaincount: n: cannot read the input: Is a directory\n"},
      {"", "chaincount: n: cannot read the input: Bad file descriptor\n"},
  };
  for (const auto &c : cases) {
    Outcome r = run_chaincount_on(c.path);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_EQ(r.err, c.message) << c.path;
  }
}

TEST(Output, AFullDeviceIsAFailure) {
  Outcome r = run_chaincount("1 0\n" + kPlain, Sink::FullDevice);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chaincount: cannot write the answer: No space left on device\n");
}

TEST(Output, AClosedStandardOutputIsAFailure) {
  Outcome r = run_chaincount("1 0\n" + kPlain, Sink::Closed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chaincount: cannot write the answer: Bad file descriptor\n");
}

}  // namespace
