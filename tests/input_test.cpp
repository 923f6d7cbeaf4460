// The reader (input.h): every refusal with its exact message, through the program; streams that
// fail part way; no read past the last row; an input that cannot be read.
#include "input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "helpers.h"

namespace {

// One row of the table below. The test itself puts "chaincount: " before the message and a line
// feed after it, so a row must hold neither.
struct Refusal {
  const char *name;
  // A std::string and not a C string, because an input may hold a NUL: that row states its length,
  // 16, so that the bytes from the NUL on reach the program too.
  std::string input;
  std::string message;  // the whole line after "chaincount: "
};

// Lines and columns count from 1, and a column is that of the value's first byte: in "1 zero" m
// starts at column 3. Missing input has a line but no column. A token longer than 24 bytes is cut
// after 24, unless its wrong character comes later. Then its first 8 bytes are shown, and up to 12
// more from 4 before the wrong one: a minus, 40 sevens and e99999999 give
// '-7777777'...'7777e9999999'..., the last dots standing for one more 9. A repeated label is
// placed at its second appearance: column 3 for 1 1 1 2 3 4.
const Refusal REFUSALS[] = {
    {"empty input", "", "line 1: input ends before n, the number of cubes"},
    {"only white space", " \n\t\r\n", "line 2: input ends before n, the number of cubes"},
    {"no m", "1\n", "line 1: input ends before m, the flip threshold"},
    {"a short row", "1 0\n1 2 3",
     "line 2: input ends before cube 1, value 4 (n = 1, 6 labels per cube)"},
    {"a short row with more cubes to come", "2 0\n1 2 3",
     "line 2: input ends before cube 1, value 4 (n = 2, 6 labels per cube)"},
    {"a missing row", "2 0\n" + PLAIN,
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
    {"a Ctrl-Z is a byte like any other, not the end of the input",
     "1 0\n1 2 3 4 5\x1a"
     "6\n",
     "line 2, column 9: cube 1, value 5: expected a decimal integer, found '5\\x1a6'"},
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
    {"m that would wrap to 0", "1 4294967296\n" + PLAIN,
     "line 1, column 3: m: 4294967296 is outside the signed 32-bit range"},
    {"a label of many digits", "1 0\n1 99999999999999999999 3 4 5 6\n",
     "line 2, column 3: cube 1, value 2: label 99999999999999999999 is not in 1..6"},
    {"n is 0", "0 0\n",
     "line 1, column 1: n: 0 is out of range; the number of cubes must be 1..1099"},
    {"n is checked before m is read", "0",
     "line 1, column 1: n: 0 is out of range; the number of cubes must be 1..1099"},
    {"n is negative", "-1 0\n",
     "line 1, column 1: n: -1 is out of range; the number of cubes must be 1..1099"},
    {"n is 1100", "1100 0\n" + repeat(PLAIN, 1100),
     "line 1, column 1: n: 1100 is out of range; the number of cubes must be 1..1099"},
    {"label 0", "1 0\n0 2 3 4 5 6\n", "line 2, column 1: cube 1, value 1: label 0 is not in 1..6"},
    {"label 7", "1 0\n1 2 7 4 5 6\n", "line 2, column 5: cube 1, value 3: label 7 is not in 1..6"},
    {"label -1", "1 0\n1 2 3 4 5 -1\n",
     "line 2, column 11: cube 1, value 6: label -1 is not in 1..6"},
    {"a repeated label", "1 0\n1 2 3 4 5 5\n",
     "line 2, column 11: cube 1: label 5 appears twice (values 5 and 6); 6 is missing"},
    {"a repeated label on a later cube", "3 0\n" + PLAIN + PLAIN + "6 2 3 4 5 6\n",
     "line 4, column 11: cube 3: label 6 appears twice (values 1 and 6); 1 is missing"},
    // Places: lines end at line feeds, columns count bytes.
    {"a seventh value on a line is the next cube's", "2 0\n1 2 3 4 5 6 7 1 2 3 4 5 6\n",
     "line 2, column 13: cube 2, value 1: label 7 is not in 1..6"},
    {"a place after CR-LF line ends", "2 0\r\n1 2 3 4 5 6\r\n1 2 x 4 5 6\r\n",
     "line 3, column 5: cube 2, value 3: expected a decimal integer, found 'x'"},
    {"a place after tabs, one byte each", "1 0\n\t1\t2\t3\t4\t5\t9\n",
     "line 2, column 12: cube 1, value 6: label 9 is not in 1..6"},
    {"the input ends on a line without a line feed", "2 0\n" + PLAIN + "1 2",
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
    {"m one above the largest 32-bit value", "1 2147483648\n" + PLAIN,
     "line 1, column 3: m: 2147483648 is outside the signed 32-bit range"},
    {"m ten times the least 32-bit value", "1 -21474836480\n" + PLAIN,
     "line 1, column 3: m: -21474836480 is outside the signed 32-bit range"},
    {"m of eleven digits", "1 21474836470\n" + PLAIN,
     "line 1, column 3: m: 21474836470 is outside the signed 32-bit range"},
    // A byte-order mark, as some editors write at the start of a file, is named.
    {"a UTF-8 byte-order mark",
     "\xef\xbb\xbf"
     "1 0\n" +
         PLAIN,
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbf1', which starts with "
     "a UTF-8 byte-order mark"},
    {"a lone byte-order mark", "\xef\xbb\xbf",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbf', which starts with "
     "a "
     "UTF-8 byte-order mark"},
    // The longest quote of all (every byte of a whole token escaped) and the note fit the message.
    {"a byte-order mark and 21 control bytes, quoted whole with the note",
     "\xef\xbb\xbf" + std::string(21, '\x01') + " 0\n",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbf" +
         repeat("\\x01", 21) + "', which starts with a UTF-8 byte-order mark"},
    {"a byte-order mark and 22 control bytes: the longest shown token",
     "\xef\xbb\xbf" + std::string(22, '\x01') + " 0\n",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbf" +
         repeat("\\x01", 21) + "'..., which starts with a UTF-8 byte-order mark"},
    {"two bytes of a byte-order mark are not named", "\xef\xbb 1 0\n",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb'"},
    {"three other bytes are not named", "\xef\xbb\xbe 0\n",
     "line 1, column 1: n: expected a decimal integer, found '\\xef\\xbb\\xbe'"},
    {"a byte-order mark after a digit is not named",
     "1\xef\xbb\xbf"
     " 0\n",
     "line 1, column 1: n: expected a decimal integer, found '1\\xef\\xbb\\xbf'"},
    {"a bad label before a short row ends", "2 0\n" + PLAIN + "1 9",
     "line 3, column 3: cube 2, value 2: label 9 is not in 1..6"},
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as Refusal. Without it a failure would print the object's raw bytes.
void PrintTo(const Refusal &c, std::ostream *os) {
  *os << c.name;
}

// The fixture holds no state; it is there to give TEST_P its parameter type and the suite its
// name.
class RefusedInput : public testing::TestWithParam<Refusal> {};

// Runs the whole program once per row, so the exit status and both output streams are checked
// along with the reader's wording.
TEST_P(RefusedInput, SaysWhatAndWhereAndFails) {
  const Refusal &c = GetParam();
  Outcome r = run_chaincount(c.input);
  // 1 stands for a refused input; a wrong command line gives 2.
  EXPECT_EQ(r.status, 1);
  // A fault on a late row must leave standard output as empty as one in n: no part of an answer
  // may come before the refusal.
  EXPECT_EQ(r.out, "");
  // The comparison takes in all of standard error, so a second message or a missing line feed
  // fails as well.
  EXPECT_EQ(r.err, "chaincount: " + c.message + "\n");
  // Measured on the expected text, without the prefix and the line feed. The rows with a
  // byte-order mark and control bytes press hardest on this bound: 24 quoted bytes at four
  // characters each make 96, and the note follows them.
  EXPECT_LE(c.message.size(), LONGEST_REFUSAL) << "longer than the reader allows for";
}

// Each row becomes a test of its own, so a new row needs no other change. GoogleTest accepts only
// distinct names within a suite, so two rows must not lead to the same one from case_name.
INSTANTIATE_TEST_SUITE_P(Table, RefusedInput, testing::ValuesIn(REFUSALS), case_name<Refusal>);

// A stream that yields `text` and then fails with EIO, as a disk or a network file system can.
struct FailingText {
  std::string text;
  // The number of bytes handed out so far, at most text.size(). It is not set back, so a source
  // serves one stream only.
  std::size_t at = 0;
};

// A read callback of the kind that glibc's fopencookie takes: it returns the number of bytes
// stored, 0 for the end of the input or -1 for an error. The cookie is the FailingText that the
// stream was made with.
ssize_t read_failing(void *cookie, char *buffer, std::size_t size) {
  auto *source = static_cast<FailingText *>(cookie);
  // Once the text is used up, each further call fails. Returning 0 here would look like an
  // ordinary end of input, and the reader would then report a short row instead of a read error.
  // With an empty text the very first call fails.
  if (source->at == source->text.size()) {
    // The -1 says only that the read failed; the reason in the message, Input/output error, comes
    // from errno.
    errno = EIO;
    return -1;
  }
  // Bounded both by the room in the buffer and by what is left of the text. Something is left
  // here, so the count is 0 only if the caller asks for 0 bytes. For "1 -5" and a large buffer,
  // the first call gives 4 bytes and the next one fails.
  const std::size_t count = std::min(size, source->text.size() - source->at);
  std::copy_n(source->text.data() + source->at, count, buffer);
  source->at += count;
  return static_cast<ssize_t>(count);
}

// Calls read_input directly instead of starting the program, since a stream made from a callback
// exists only inside this process.
TEST(Input, AFailedReadGivesItsPlaceAndReason) {
  SKIP_WITHOUT(Feature::FailingStream);
  // The ending shared by the failures that have a place. If the read fails before n is complete,
  // the message names standard input and no place: after "12" another digit could still follow, so
  // 12 is not yet taken as n.
  const std::string io = "cannot read the input: Input/output error";
  const struct {
    const char *text;  // what the stream yields before it fails
    // The complete text that read_input leaves in the buffer. The program's "chaincount: " is not
    // part of it, because the test starts the message with start_message.
    std::string message;
  } cases[] = {
      {"", "cannot read standard input: Input/output error"},
      {"12", "cannot read standard input: Input/output error"},
      // Between values: where the read failed.
      {"1 ", "line 1, column 3: m: " + io},
      {"1 0\n1 2 ", "line 2, column 5: cube 1, value 3: " + io},
      {"1 0\n\n", "line 3, column 1: cube 1, value 1: " + io},
      // Within a value: where it starts, and the value read so far is not taken.
      {"1 0\n1 2", "line 2, column 3: cube 1, value 2: " + io},
      {"2 1\n1 2 333333", "line 2, column 5: cube 1, value 3: " + io},
      {"1 -5", "line 1, column 3: m: " + io},
  };
  for (const auto &c : cases) {
    // Made anew for each case so that reading starts at byte 0. The stream works on this object
    // through its address, so the object has to outlive the stream, which is closed before the
    // loop body ends.
    FailingText source{c.text};
    std::FILE *in = stream_over(&source, read_failing);
    // An ASSERT and not an EXPECT, since the steps below would use a null stream.
    ASSERT_NE(in, nullptr);
    char why[REFUSAL_BYTES];
    // The message is built in the array above, so that array must stay in scope as long as the
    // message is used. It has to be an array here: for a pointer, sizeof would give the pointer's
    // own size.
    Message message = start_message(why, sizeof why);
    // False is the reader's sign of refusal. A true here would mean that the values read before
    // the failure were accepted as a whole input.
    EXPECT_FALSE(read_input(in, &message)) << c.text;
    std::fclose(in);
    // Turned into a std::string so that the characters are compared and not two addresses.
    EXPECT_EQ(std::string(why), c.message) << c.text;
  }
}

// For n cubes the reader needs 6n labels and no more: 12 in the second case, where "1 2 " is left
// over. In both cases a line feed follows the last label, so the reader can tell that the label is
// complete without asking for a byte that does not come.
TEST(Input, NothingAfterTheLastRowIsWaitedFor) {
  // The writer keeps the pipe open: a reader that asked for one more value would wait for it.
  // The bound only detects such a hang; the answer comes in milliseconds.
  const struct {
    const char *what;
    std::string input;
    std::string output;
  } cases[] = {
      {"one cube", "1 0\n" + PLAIN, "6\n"},
      {"two cubes, more values to come", "2 0\n" + PLAIN + PLAIN + "1 2 ", "12\n"},
  };
  for (const auto &c : cases) {
    Launch launch;
    // With the write end still open the program sees no end of input, which an ordinary text
    // source would give it and which would hide a read too many.
    launch.source = Source::OpenPipe;
    launch.deadline_seconds = 60;
    const Outcome r = run_chaincount(c.input, launch);
    // After a timeout the status and the output mean nothing, and each further case could take the
    // full minute too, so the test stops here.
    ASSERT_FALSE(r.timed_out) << c.what << ": still reading";
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.output) << c.what;
  }
}

TEST(Input, AnUnreadableInputIsNotTakenForItsEnd) {
  struct {
    Source source;
    const char *path;
    // The reasons are worded as glibc words EISDIR, for reading a directory, and EBADF, for
    // reading a closed descriptor.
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
    if (program_has_another_c_library()) {
      // That library words the reason its own way (Windows' C runtime says "Invalid argument"
      // for both): the message up to the reason, and one line.
      const std::string form = "chaincount: cannot read standard input: ";
      // If standard error is shorter than the form, substr returns what there is, so the
      // comparison fails without an exception.
      EXPECT_EQ(r.err.substr(0, form.size()), form) << c.path;
      // The first line feed must also be the last character, which means exactly one line. For an
      // empty text both sides would be the largest size_t and so equal, but the check above has
      // already failed by then.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
      EXPECT_EQ(r.err, c.message) << c.path;
    }
  }
}

}  // namespace
