// The program as its users see it: worked inputs with their exact outputs, refusals, and a
// failed write.
#include <gtest/gtest.h>
#include <regex.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "reference.h"
#include "run.h"

namespace {

// Appends `text` to an empty string `times` times, so a count of zero or less gives "". The tables
// use it for runs of identical cubes and for long tokens.
std::string repeat(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Faces pair by position, 1st with 6th, 2nd with 4th and 3rd with 5th, whatever labels stand
// there. The closing line feed matters: rows are joined by plain `+`, and without it the 6 of one
// row and the 1 of the next would read as 61. Both strings must stay above the tables, since
// objects in one source file are initialised in order of definition and the tables copy from them.
const std::string kPlain = "1 2 3 4 5 6\n";  // pairs 1-6, 2-4, 3-5
const std::string kSwap = "2 1 3 4 5 6\n";   // pairs 2-6, 1-4, 3-5

// One accepted input and the total it must print. For two plain cubes each of the six labels has
// two ways through, keep-keep and flip-flip, hence 12 at m 0. At m 1 or 2 only flip-flip is left,
// hence 6, and m 3 asks for more flips than there are cubes, hence 0.
struct Worked {
  // Becomes the test's name through case_name, which reads up to the terminating NUL, so it must
  // not be null. Two names that differ only in punctuation would turn into the same test name,
  // which GoogleTest rejects.
  const char *name;
  // A std::string rather than a C string, because one row holds a NUL byte that must reach the
  // program along with what follows it.
  std::string input;
  // All of standard output, line feed included. The remainder is taken per label and the six
  // results are then added without another reduction, so a total may exceed the modulus. With 31
  // cubes, 2^30 mod 1000000007 is 73741817, and six times that is 442450902. With 40 cubes, 2^39
  // leaves 755810045, and the total is 4534860270.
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
    {"40 digits with leading zeros", "1 0\n" + std::string(39, '0') + "1 2 3 4 5 6\n", "6\n"},
    {"values after the last row are not read", "1 0\n" + kPlain + "7 7 7 x\n", "6\n"},
    {"garbage after the last row is not read",
     "1 0\n1 2 3 4 5 6 \xff" + std::string(1, '\0') + " junk", "6\n"},
    {"a sign right after the last value", "1 0\n1 2 3 4 5 6-", "6\n"},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Worked. Without it a failure would show the raw bytes of the struct instead of the row's
// description.
void PrintTo(const Worked &w, std::ostream *os) {
  *os << w.name;
}

// Holds no state of its own; it only ties the row type to the tests that GetParam serves.
class WorkedInput : public testing::TestWithParam<Worked> {};

// Every check is an EXPECT, so a wrong status does not hide a wrong output. The program's own
// error text is attached to the status check, where it explains an unexpected refusal. Standard
// error must be empty as well, so an answer with a warning beside it fails.
TEST_P(WorkedInput, PrintsExactlyTheTotal) {
  const Worked &w = GetParam();
  Outcome r = run_chaincount(w.input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, w.output);
  EXPECT_EQ(r.err, "");
}

// Makes one test per row, for example
// Table/WorkedInput.PrintsExactlyTheTotal/one_cube__m_0__keep_on_the_cube, so that a single row
// can be selected with a filter.
INSTANTIATE_TEST_SUITE_P(Table, WorkedInput, testing::ValuesIn(kWorked), case_name<Worked>);

// One input that must be turned down, with the exact complaint. The prefix "chaincount: " and the
// final line feed are added by the test, so `message` holds neither.
struct Refusal {
  const char *name;
  // Rows with an embedded NUL build this with an explicit length, because construction from a bare
  // literal would stop at the NUL.
  std::string input;
  std::string message;  // the whole line after "chaincount: "
};

const Refusal kRefusals[] = {
    {"empty input", "", "line 1: input ends before n, the number of cubes"},
    {"only white space", " \n\t\r\n", "line 2: input ends before n, the number of cubes"},
    {"no m", "1\n", "line 1: input ends before m, the flip threshold"},
    {"a short row", "1 0\n1 2 3",
     "line 2: input ends before cube 1, value 4 (n = 1, 6 labels per cube)"},
    {"a missing row", "2 0\n" + kPlain,
     "line 2: input ends before cube 2, value 1 (n = 2, 6 labels per cube)"},
    {"n is a word", "x 0\n", "line 1, column 1: n: expected a decimal integer, found 'x'"},
    {"m is a word", "1 zero\n", "line 1, column 3: m: expected a decimal integer, found 'zero'"},
    {"digits run into letters", "12abc 0\n",
     "line 1, column 1: n: expected a decimal integer, found '12abc'"},
    {"hexadecimal", "1 0x10\n", "line 1, column 3: m: expected a decimal integer, found '0x10'"},
    {"a lone sign", "+ 0\n", "line 1, column 1: n: expected a decimal integer, found '+'"},
    {"two signs", "1 0\n1 2 3 4 5 --6\n",
     "line 2, column 11: cube 1, value 6: expected a decimal integer, found '--6'"},
    {"a decimal fraction as the last value", "1 0\n1 2 3 4 5 6.5\n",
     "line 2, column 11: cube 1, value 6: expected a decimal integer, found '6.5'"},
    {"a NUL byte", std::string("1 0\n1 2 3\0 4 5 6\n", 16),
     "line 2, column 5: cube 1, value 3: expected a decimal integer, found '3\\x00'"},
    // Quotes of long or odd tokens: the wrong character is always shown, a cut is marked
    // outside the quotes, and a quote or backslash inside the token is escaped.
    {"a long token is quoted in part", "1 " + std::string(500, 'a'),
     "line 1, column 3: m: expected a decimal integer, found '" + std::string(24, 'a') + "'..."},
    {"a token of 24 characters is quoted whole", std::string(23, '0') + "x 0\n",
     "line 1, column 1: n: expected a decimal integer, found '" + std::string(23, '0') + "x'"},
    {"a fault after 24 digits is shown", std::string(24, '0') + "x 0\n",
     "line 1, column 1: n: expected a decimal integer, found '00000000'...'0000x'"},
    {"a fault after 30 zeros is shown", std::string(30, '0') + "x 0\n",
     "line 1, column 1: n: expected a decimal integer, found '00000000'...'0000x'"},
    {"a fault after a long number, and more after it", "1 -" + std::string(40, '7') + "e99999999",
     "line 1, column 3: m: expected a decimal integer, found '-7777777'...'7777e9999999'..."},
    {"a fault after 16 characters keeps the first 24", "1 +000000000000005e1234567890",
     "line 1, column 3: m: expected a decimal integer, found '+000000000000005e1234567'..."},
    {"a fault early in a long token", "12abcdefghijklmnopqrstuvwxyz 0\n",
     "line 1, column 1: n: expected a decimal integer, found '12abcdefghijklmnopqrstuv'..."},
    {"a quote character in the token", "1 0\n1 2 3 4 5 6'\n",
     "line 2, column 11: cube 1, value 6: expected a decimal integer, found '6\\''"},
    {"a backslash in the token", "1 \\0\n",
     "line 1, column 3: m: expected a decimal integer, found '\\\\0'"},
    {"a DEL in the token", "1 0\n1 2 3 4 5 6\x7f\n",
     "line 2, column 11: cube 1, value 6: expected a decimal integer, found '6\\x7f'"},
    {"40 digits, out of range after the leading zeros", "1 " + std::string(30, '0') + "4294967296",
     "line 1, column 3: m: 4294967296 is outside the signed 32-bit range"},
    {"a negative value out of range after leading zeros", "1 -0002147483649",
     "line 1, column 3: m: -2147483649 is outside the signed 32-bit range"},
    {"a value of 50 digits", "1 0\n1 " + repeat("1234567890", 5) + " 3 4 5 6\n",
     "line 2, column 3: cube 1, value 2: label 123456789012345678901234... (50 digits) is not "
     "in 1..6"},
    {"a value of exactly 24 digits is shown whole", "1 -" + repeat("123456", 4),
     "line 1, column 3: m: -123456123456123456123456 is outside the signed 32-bit range"},
    {"a value of 25 digits after zeros", "1 -000" + repeat("9", 25),
     "line 1, column 3: m: -999999999999999999999999... (25 digits) is outside the signed 32-bit "
     "range"},
    {"n beyond 32 bits", "2147483648 0\n",
     "line 1, column 1: n: 2147483648 is out of range; the number of cubes must be 1..1099"},
    {"m below 32 bits", "1 -2147483649\n",
     "line 1, column 3: m: -2147483649 is outside the signed 32-bit range"},
    {"m that would wrap to 0", "1 4294967296\n" + kPlain,
     "line 1, column 3: m: 4294967296 is outside the signed 32-bit range"},
    {"a label of many digits", "1 0\n1 99999999999999999999 3 4 5 6\n",
     "line 2, column 3: cube 1, value 2: label 99999999999999999999 is not in 1..6"},
    {"n is 0", "0 0\n",
     "line 1, column 1: n: 0 is out of range; the number of cubes must be 1..1099"},
    {"n is checked before m is read", "0",
     "line 1, column 1: n: 0 is out of range; the number of cubes must be 1..1099"},
    {"n is negative", "-1 0\n",
     "line 1, column 1: n: -1 is out of range; the number of cubes must be 1..1099"},
    {"n is 1100", "1100 0\n" + repeat(kPlain, 1100),
     "line 1, column 1: n: 1100 is out of range; the number of cubes must be 1..1099"},
    {"label 0", "1 0\n0 2 3 4 5 6\n", "line 2, column 1: cube 1, value 1: label 0 is not in 1..6"},
    {"label 7", "1 0\n1 2 7 4 5 6\n", "line 2, column 5: cube 1, value 3: label 7 is not in 1..6"},
    {"label -1", "1 0\n1 2 3 4 5 -1\n",
     "line 2, column 11: cube 1, value 6: label -1 is not in 1..6"},
    {"a repeated label", "1 0\n1 2 3 4 5 5\n",
     "line 2, column 11: cube 1: label 5 appears twice (values 5 and 6); 6 is missing"},
    {"a repeated label on a later cube", "3 0\n" + kPlain + kPlain + "6 2 3 4 5 6\n",
     "line 4, column 11: cube 3: label 6 appears twice (values 1 and 6); 1 is missing"},
    // Places: lines end at line feeds, columns count bytes.
    {"a seventh value on a line is the next cube's", "2 0\n1 2 3 4 5 6 7 1 2 3 4 5 6\n",
     "line 2, column 13: cube 2, value 1: label 7 is not in 1..6"},
    {"a place after CR-LF line ends", "2 0\r\n1 2 3 4 5 6\r\n1 2 x 4 5 6\r\n",
     "line 3, column 5: cube 2, value 3: expected a decimal integer, found 'x'"},
    {"a place after tabs, one byte each", "1 0\n\t1\t2\t3\t4\t5\t9\n",
     "line 2, column 12: cube 1, value 6: label 9 is not in 1..6"},
    {"the input ends on a line without a line feed", "2 0\n" + kPlain + "1 2",
     "line 3: input ends before cube 2, value 3 (n = 2, 6 labels per cube)"},
    {"the input ends after blank lines", "1 0\n1 2\n\n\n",
     "line 4: input ends before cube 1, value 3 (n = 1, 6 labels per cube)"},
    // Each range in its own words, however large the value.
    {"n far beyond 32 bits", "4294967298 0\n",
     "line 1, column 1: n: 4294967298 is out of range; the number of cubes must be 1..1099"},
    {"a label beyond 32 bits", "1 0\n1 2 3 4 5 4294967302\n",
     "line 2, column 11: cube 1, value 6: label 4294967302 is not in 1..6"},
    // A repeat names what the row lacks.
    {"a label three times, two labels missing", "1 0\n1 1 1 2 3 4\n",
     "line 2, column 3: cube 1: label 1 appears 3 times (values 1, 2 and 3); 5 and 6 are missing"},
    {"a label four times, three labels missing", "1 0\n2 2 2 2 5 6\n",
     "line 2, column 3: cube 1: label 2 appears 4 times (values 1, 2, 3 and 4); 1, 3 and 4 are "
     "missing"},
    {"one label six times", "1 0\n3 3 3 3 3 3\n",
     "line 2, column 3: cube 1: label 3 appears 6 times (values 1, 2, 3, 4, 5 and 6); 1, 2, 4, 5 "
     "and 6 are missing"},
    {"two labels repeated: the first repeat is named", "1 0\n1 1 2 2 3 4\n",
     "line 2, column 3: cube 1: label 1 appears twice (values 1 and 2); 5 and 6 are missing"},
    // m's range: the 32-bit bounds, and past them where a guard against overflow could slip.
    {"m one above the largest 32-bit value", "1 2147483648\n" + kPlain,
     "line 1, column 3: m: 2147483648 is outside the signed 32-bit range"},
    {"m ten times the least 32-bit value", "1 -21474836480\n" + kPlain,
     "line 1, column 3: m: -21474836480 is outside the signed 32-bit range"},
    {"m of eleven digits", "1 21474836470\n" + kPlain,
     "line 1, column 3: m: 21474836470 is outside the signed 32-bit range"},
    // A byte-order mark, as some editors write at the start of a file, is named.
    {"a UTF-8 byte-order mark",
     "\xef\xbb\xbf"
     "1 0\n" +
         kPlain,
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbf1', which starts with "
     "a UTF-8 byte-order mark"},
    {"a lone byte-order mark", "\xef\xbb\xbf",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbf', which starts with "
     "a "
     "UTF-8 byte-order mark"},
    {"two bytes of a byte-order mark are not named", "\xef\xbb 1 0\n",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb'"},
    {"a bad label before a short row ends", "2 0\n" + kPlain + "1 9",
     "line 3, column 3: cube 2, value 2: label 9 is not in 1..6"},
};

// Prints the description in place of a byte dump, as for Worked.
void PrintTo(const Refusal &c, std::ostream *os) {
  *os << c.name;
}

// A separate fixture type, because each parameterised suite has a single parameter type.
class RefusedInput : public testing::TestWithParam<Refusal> {};

// A refusal must leave standard output empty, so that a caller never mistakes part of an answer
// for a result. Status 1 marks bad input; a wrong command line gives 2 and is covered by the
// invocation table.
TEST_P(RefusedInput, SaysWhatAndWhereAndFails) {
  const Refusal &c = GetParam();
  Outcome r = run_chaincount(c.input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "chaincount: " + c.message + "\n");
}

// The prefix Table can be used again because the fixture's name follows it: these tests are in
// Table/RefusedInput, apart from Table/WorkedInput.
INSTANTIATE_TEST_SUITE_P(Table, RefusedInput, testing::ValuesIn(kRefusals), case_name<Refusal>);

// One command line with everything the program must do in reply. Most rows run with standard input
// closed, so a program that tried to read before judging its arguments would report a read error
// instead of the expected text.
struct Invocation {
  const char *name;
  // The arguments after the program's name, one element each. An empty string is a real argument
  // here, and one row expects it to be refused as an operand.
  std::vector<std::string> args;
  const char *input;  // standard input, or null for a closed one, which no read may touch
  // 0 for help, version or an answer, and 2 for a command line that is refused.
  int status;
  std::string out;  // the whole of standard output, or its first line for the usage text
  // The whole of standard error, empty when the invocation succeeds.
  std::string err;
};

// Serves as expected text and as a marker: the test compares only the first line when a row's
// `out` equals this string. A row that expects the usage text must therefore use this constant
// unchanged.
const std::string kUsageLine = "Usage: chaincount < FILE\n";
// The macro has to be a string literal, since it is joined to its neighbours by literal
// concatenation.
const std::string kVersion = "chaincount " CHAINCOUNT_VERSION "\n";
// Lets a row say why its input is null, where a bare nullptr would not.
const char *const kClosed = nullptr;
// A complete, valid input whose answer is 6. With it, the refusal of a file name can only come
// from the operand, and the row with a lone "--" shows that reading goes on as usual.
const char kOneCube[] = "1 0\n1 2 3 4 5 6\n";

// What standard error holds for a usage error: the reason, then the pointer to the help.
std::string usage_error(const std::string &reason) {
  return "chaincount: " + reason + "\nTry 'chaincount --help'.\n";
}
// `quoted` is the argument as the program must show it, quotes, escapes and cut mark included.
// Each row so spells out the expected quoting itself, as in 'a\x20b' for an argument with a space.
std::string operand_error(const std::string &quoted) {
  return usage_error("unexpected operand " + quoted +
                     ": the input is read from standard input (chaincount < FILE)");
}

// Exactly the longest argument that is quoted whole. The 100-character argument shows these same
// 64 characters and then "..." outside the quotes. It must be defined before the table that copies
// it.
const std::string k64 = std::string(64, 'c');

// clang-format off
const Invocation kInvocations[] = {
    {"help", {"--help"}, kClosed, 0, kUsageLine, ""},
    {"short help", {"-h"}, kClosed, 0, kUsageLine, ""},
    {"version", {"--version"}, kClosed, 0, kVersion, ""},
    // Long options abbreviated to any unambiguous prefix, as GNU programs take them.
    {"help abbreviated", {"--he"}, kClosed, 0, kUsageLine, ""},
    {"help abbreviated to one letter", {"--h"}, kClosed, 0, kUsageLine, ""},
    {"version abbreviated", {"--vers"}, kClosed, 0, kVersion, ""},
    {"version abbreviated to one letter", {"--v"}, kClosed, 0, kVersion, ""},
    {"a long option longer than its name", {"--versions"}, kClosed, 2, "", usage_error("unknown option '--versions'")},
    {"a file name", {"cubes.txt"}, kOneCube, 2, "", operand_error("'cubes.txt'")},
    {"a dash", {"-"}, kClosed, 2, "", operand_error("'-'")},
    {"an empty argument", {""}, kClosed, 2, "", operand_error("''")},
    {"an unknown long option", {"--verbose"}, kClosed, 2, "", usage_error("unknown option '--verbose'")},
    {"an unknown short option", {"-v"}, kClosed, 2, "", usage_error("unknown option '-v'")},
    {"help with a value", {"--help=all"}, kClosed, 2, "", usage_error("unknown option '--help=all'")},
    {"help with an operand", {"--help", "cubes.txt"}, kClosed, 2, "", operand_error("'cubes.txt'")},
    {"an operand before help", {"cubes.txt", "-h"}, kClosed, 2, "", operand_error("'cubes.txt'")},
    {"help and version", {"--help", "--version"}, kClosed, 2, "", usage_error("'--version' cannot be combined with '--help'")},
    {"version and help", {"--version", "-h"}, kClosed, 2, "", usage_error("'-h' cannot be combined with '--version'")},
    {"help twice", {"-h", "-h"}, kClosed, 2, "", usage_error("'-h' is given twice")},
    {"version twice", {"--version", "--version"}, kClosed, 2, "", usage_error("'--version' is given twice")},
    {"help twice, in its two spellings", {"--help", "-h"}, kClosed, 2, "", usage_error("'-h' is given twice (also as '--help')")},
    {"version twice, once abbreviated", {"--vers", "--version"}, kClosed, 2, "", usage_error("'--version' is given twice (also as '--vers')")},
    {"the end of options alone counts", {"--"}, kOneCube, 0, "6\n", ""},
    {"the end of options twice: the second is an operand", {"--", "--"}, kClosed, 2, "", operand_error("'--'")},
    {"help after the end of options is an operand", {"--", "--help"}, kClosed, 2, "", operand_error("'--help'")},
    {"a quote in an argument is escaped", {"it's"}, kClosed, 2, "", operand_error("'it\\'s'")},
    {"a space in an argument is written in hexadecimal", {"a b"}, kClosed, 2, "", operand_error("'a\\x20b'")},
    {"an argument of exactly 64 characters is quoted whole", {k64}, kClosed, 2, "", operand_error("'" + k64 + "'")},
    {"a long argument is quoted in part", {std::string(100, 'c')}, kClosed, 2, "", operand_error("'" + k64 + "'...")},
};
// clang-format on

void PrintTo(const Invocation &c, std::ostream *os) {
  *os << c.name;
}

// Runs the program with the arguments `args` and `input` on standard input, or with standard
// input closed if `input` is null.
Outcome run_with(const std::vector<std::string> &args, const char *input) {
  Launch launch;
  launch.args = args;
  // Null and "" are different cases: null closes standard input, while "" would be an open input
  // that ends at once.
  launch.source = input == nullptr ? Source::Closed : Source::Text;
  // The null is replaced by "" because a std::string must not be built from a null pointer.
  return run_chaincount(input == nullptr ? "" : input, launch);
}

// Used by the table alone. The plain TEST below shares the name but not the suite, since the
// table's tests run under the prefix Table/.
class CommandLine : public testing::TestWithParam<Invocation> {};

// Runs one row and compares status, output and error text, each checked even if another is wrong.
TEST_P(CommandLine, AnswersOrRefusesBeforeReading) {
  const Invocation &c = GetParam();
  Outcome r = run_with(c.args, c.input);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Only the first line of the usage text is pinned here; the rest is checked by content in the
  // next test. If the output has no line feed, find gives npos, npos + 1 wraps to 0, and the empty
  // substring fails the comparison.
  if (c.out == kUsageLine)
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), kUsageLine);
  else
    EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// ValuesIn takes the rows in table order, and case_name turns each description into the last part
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kInvocations),
                         case_name<Invocation>);

// Checks the usage text for the facts a user needs rather than word for word, so it can be
// reworded without touching the test. Both spellings of the option must give identical text.
TEST(CommandLine, TheUsageTextGivesTheFormatAndTheStatuses) {
  const Outcome help = run_with({"--help"}, kClosed);
  EXPECT_EQ(run_with({"-h"}, kClosed).out, help.out);
  for (const char *part :
       {"n m", "1..1099", "1st and 6th", "--version", "  --  ", "Exit status: 0", "; 1 ", "; 2 "})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // It fits a terminal of 80 columns.
  std::size_t start = 0;
  // `end - start` is the line's length without its line feed, in bytes. The step moves `start`
  // past the line feed just found, and the loop ends when none is left.
  for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
  // Here `start` is one past the last line feed, which is the end of the text only if the text
  // ends with one. For "ab\ncd" it would be 3 against a size of 5.
  EXPECT_EQ(start, help.out.size()) << "the last line has no line feed";
}

// Output that is lost must not end in status 0. The reason in the message is the system's own
// wording for a full device.
TEST(Output, AFailedWriteIsAFailureWithItsReason) {
  struct {
    // Used twice: as the label of a failed check and as the words the program itself must print
    // after "cannot write the".
    const char *what;
    std::vector<std::string> args;
  } cases[] = {{"answer", {}}, {"usage text", {"--help"}}, {"version", {"--version"}}};
  for (const auto &c : cases)
    for (bool unbuffered : {false, true}) {
      Launch launch;
      launch.sink = Sink::FullDevice;
      launch.args = c.args;
      launch.unbuffered = unbuffered;
      // The cube is supplied in all three cases, though only the one without arguments needs it.
      Outcome r = run_chaincount("1 0\n" + kPlain, launch);
      const std::string where = std::string(c.what) + (unbuffered ? ", unbuffered" : "");
      EXPECT_EQ(r.status, 1) << where;
      EXPECT_EQ(r.err, "chaincount: cannot write the " + std::string(c.what) +
                           ": No space left on device\n")
          << where;
    }
}

// Both inputs have a line feed after the last label that counts. That byte is needed: after a bare
// 6 on an open pipe, a reader could not tell whether another digit was coming and would have to
// wait.
TEST(Input, NothingAfterTheLastRowIsWaitedFor) {
  // The writer keeps the pipe open: a reader that asked for one more value would wait for it.
  // The bound only detects such a hang; the answer comes in milliseconds.
  const struct {
    const char *what;
    // The second case adds the start of another row, which must be neither waited on nor refused
    // as short.
    std::string input;
    std::string output;
  } cases[] = {
      {"one cube", "1 0\n" + kPlain, "6\n"},
      {"two cubes, more values to come", "2 0\n" + kPlain + kPlain + "1 2 ", "12\n"},
  };
  for (const auto &c : cases) {
    Outcome r;
    // An ASSERT, because `r` means nothing if the program did not exit, and the checks below would
    // only add noise.
    ASSERT_TRUE(exits_on_open_pipe(c.input, 60, &r)) << c.what << ": still reading";
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.output) << c.what;
  }
}

// The stack needed, as a refusal names it: "counting N cube(s) needs K KiB of stack, but the
// stack limit is H KiB (ulimit -s)". Returns K, or -1 (with a failure) if the line is not that.
long needed_kib(const Outcome &r, int cubes, long hard_kib) {
  // The pattern is anchored at both ends, and REG_NEWLINE is not set, so `$` matches only at the
  // end of the string: a second line on standard error makes the match fail. The only unescaped
  // group is the needed size; the parentheses around "ulimit -s" are escaped to stand for
  // themselves.
  const std::string pattern = "^chaincount: counting " + std::to_string(cubes) +
                              (cubes == 1 ? " cube" : " cubes") +
                              " needs ([0-9]+) KiB of stack, but the stack limit is " +
                              std::to_string(hard_kib) + " KiB \\(ulimit -s\\)\n$";
  regex_t refusal;
  // Element 0 takes the whole match and element 1 the digits of the needed size.
  regmatch_t found[2];
  if (regcomp(&refusal, pattern.c_str(), REG_EXTENDED) != 0) {
    // The fatal GoogleTest macros return without a value and cannot be used in a function that
    // returns long, so the failure is recorded and -1 handed back. No regfree is due, as nothing
    // was compiled.
    ADD_FAILURE() << "bad pattern " << pattern;
    return -1;
  }
  // The result is kept in a variable so that the compiled pattern is freed on both paths before
  // the function returns.
  const bool matched = regexec(&refusal, r.err.c_str(), 2, found, 0) == 0;
  regfree(&refusal);
  if (!matched) {
    ADD_FAILURE() << "not a stack refusal for " << cubes << " cubes at " << hard_kib
                  << " KiB: " << r.err;
    return -1;
  }
  // The offsets are valid only after a match. The pattern guarantees at least one digit, so stol
  // has something to convert.
  return std::stol(r.err.substr(static_cast<std::size_t>(found[1].rm_so),
                                static_cast<std::size_t>(found[1].rm_eo - found[1].rm_so)));
}

// The chain of the stack tests: the largest n, on seeded random rows.
const std::vector<Row> &deepest_rows() {
  // Built on the first call and kept until the program ends, so the tests share one copy and may
  // hold the reference. The fixed seed gives the same rows on every run.
  static const std::vector<Row> rows = random_rows(1099, 17u);
  return rows;
}

// The deepest recursion, at the largest n, under stack limits set before the program starts.
TEST(Stack, TheCountFitsInASmallStackOrIsRefused) {
  const std::string input = input_text(deepest_rows(), 0);
  // The expected total is computed by table_total in the test process, which runs outside the
  // stack limits set for the program.
  const std::string answer = std::to_string(table_total(deepest_rows(), 0)) + "\n";
  const struct {
    const char *what;
    // In the first case the hard limit is inherited, so it passes only where that limit leaves
    // room for 1099 cubes.
    long soft_kib, hard_kib;  // 0: left as it is
    bool answers;
  } cases[] = {
      {"a soft limit of 32 KiB is raised", 32, 0, true},
      {"a soft limit of 64 KiB is raised to a hard one of 1 MiB", 64, 1024, true},
      {"a hard limit of 32 KiB is refused", 32, 32, false},
      {"a hard limit of 128 KiB is refused", 128, 128, false},
      // 1099 cubes need about 290 KiB: the refusal names the hard limit, not the soft one.
      {"a hard limit of 256 KiB is refused", 32, 256, false},
  };
  for (const auto &c : cases) {
    Launch launch;
    launch.stack_soft_kib = c.soft_kib;
    launch.stack_hard_kib = c.hard_kib;
    Outcome r = run_chaincount(input, launch);
    if (c.answers) {
      EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
      EXPECT_EQ(r.out, answer) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.out, "") << c.what;
      // The return value is not needed: needed_kib records a failure itself if the line is not a
      // stack refusal naming 1099 cubes and this hard limit.
      needed_kib(r, 1099, c.hard_kib);
    }
  }
}

// The KiB that a refusal names are enough: a hard limit of exactly that many answers, one KiB
// less is refused. With the stack's placement fixed, and with two argument lists whose stack
// needs differ by a few bytes, so that at least one need is not a whole number of KiB.
TEST(Stack, TheStackNamedInARefusalIsEnough) {
  const std::string input = input_text(deepest_rows(), 0);
  const std::string answer = std::to_string(table_total(deepest_rows(), 0)) + "\n";
  // "--" leaves the answer unchanged and only lengthens the argument list.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    Launch launch;
    launch.args = args;
    launch.fixed_stack = true;
    // Chosen well below the need of 1099 cubes, so that the first run is certain to refuse and
    // name a size.
    launch.stack_hard_kib = 64;
    const long kib = needed_kib(run_chaincount(input, launch), 1099, 64);
    // Also stops the test when needed_kib returned -1, which would otherwise be set as the next
    // limit.
    ASSERT_GT(kib, 64);
    launch.stack_hard_kib = kib;
    Outcome r = run_chaincount(input, launch);
    EXPECT_EQ(r.status, 0) << kib << " KiB, " << args.size() << " arguments: " << r.err;
    EXPECT_EQ(r.out, answer);
    // Together with the run before, this shows that the named size is the least whole number of
    // KiB that works. The new refusal must name the lowered limit, kib - 1.
    launch.stack_hard_kib = kib - 1;
    needed_kib(run_chaincount(input, launch), 1099, kib - 1);
  }
}

// Where the program reaches main, the outcome under a stack limit depends only on the input and
// the limit, never on where the kernel happens to put the stack, and it never dies by a signal:
// it answers, or it refuses with status 1 and one line. Around the least limit that reaches
// main, and around the need of 1099 cubes (about 294 KiB here); m = n recurses 1099 levels deep
// with little work.
class StackLimit : public testing::TestWithParam<long> {};

// Compares repeated runs with one another rather than with a fixed answer, because which of these
// limits suffices depends on the system.
TEST_P(StackLimit, GivesOneOutcomeAndNoSignal) {
  const long kib = GetParam();
  const std::string big = input_text(deepest_rows(), 1099);
  const struct {
    const char *what;
    std::string input;
  } inputs[] = {
      {"one cube", "1 0\n" + kPlain},
      {"one cube, refused", "1 0\n1 2 3 4 5 x\n"},
      {"1099 cubes", big},
      {"1099 cubes, refused at the last label", big.substr(0, big.size() - 2) + "9\n"},
  };
  for (const auto &in : inputs) {
    Launch launch;
    launch.small_environment = true;
    launch.stack_hard_kib = kib;
    const Outcome first = run_chaincount(in.input, launch);
    EXPECT_EQ(first.signal, 0) << in.what;
    // Either outcome is accepted at any limit; what counts is that it is one of the two and,
    // below, that it stays the same.
    EXPECT_TRUE(first.status == 0 || first.status == 1) << in.what << ": " << first.status;
    // Output appears exactly when the status is 0: an answer without output fails, and so does a
    // refusal with some.
    EXPECT_EQ(first.out.empty(), first.status != 0) << in.what;
    // Four more runs, five in all. The ASSERTs end the test at the first difference, since further
    // runs would add nothing.
    for (int run = 1; run < 5; ++run) {
      const Outcome again = run_chaincount(in.input, launch);
      ASSERT_EQ(again.signal, 0) << in.what << ", run " << run;
      ASSERT_EQ(again.status, first.status) << in.what << ", run " << run << ": " << again.err;
      ASSERT_EQ(again.out, first.out) << in.what << ", run " << run;
      ASSERT_EQ(again.err, first.err) << in.what << ", run " << run;
    }
  }
}

// No name function is given, so the tests are numbered by position: /0 is 16 KiB and /5 is 300
// KiB.
INSTANTIATE_TEST_SUITE_P(KiB, StackLimit, testing::Values(16, 20, 24, 296, 298, 300));

// A failed read and the end of the input both yield no more bytes. If they were confused, these
// cases would report that the input ends before n, and hide the real cause.
TEST(Input, AnUnreadableInputIsNotTakenForItsEnd) {
  struct {
    Source source;
    // A directory can be opened for reading but not read, which makes the read itself fail. The
    // closed case has no path to give.
    const char *path;
    const char *message;
  } cases[] = {
      {Source::Path, "/", "chaincount: cannot read standard input: Is a directory\n"},
      {Source::Closed, "", "chaincount: cannot read standard input: Bad file descriptor\n"},
  };
  for (const auto &c : cases) {
    Launch launch;
    launch.source = c.source;
    launch.path = c.path;
    Outcome r = run_chaincount("", launch);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_EQ(r.err, c.message) << c.path;
  }
}

// Unlike the full device, there is no open descriptor to write to at all, yet the answer is just
// as lost and the status must say so.
TEST(Output, AClosedStandardOutputIsAFailure) {
  Launch launch;
  launch.sink = Sink::Closed;
  Outcome r = run_chaincount("1 0\n" + kPlain, launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chaincount: cannot write the answer: Bad file descriptor\n");
}

}  // namespace
