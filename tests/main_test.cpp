// The program as its users see it (main.cpp): worked inputs with their exact outputs, and the
// command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chaincount.h"
#include "helpers.h"
#include "version.h"

namespace {

// PLAIN pairs 1-6, 2-4 and 3-5, so the two share only 3-5. With m 0, PLAIN and SWAP both kept give
// 6 and both flipped bring back only 3 and 5, hence 8. In the row of four cubes with m 2, two
// flips give 6 + 6 on like cubes and 4 * 2 on unlike ones, three give none and all four give 6: 26
// in total.
const std::string SWAP = "2 1 3 4 5 6\n";  // pairs 2-6, 1-4, 3-5

// One input with its answer. In these rows m is the least number of flips that counts. For two
// like cubes no flip gives 6, one gives none and two give 6, so m 0 or less prints 12, m 1 and m 2
// print 6, and m 3 prints 0.
struct Worked {
  const char *name;
  // A value ends at white space or where a sign starts the next one: 2-5+1 is read as n 2, m -5
  // and label 1. Past the last label anything may follow, a NUL included, which is why this is a
  // std::string.
  std::string input;
  // The total with its line feed. The counts for the six labels are reduced modulo 1000000007 one
  // by one, but their sum is not: for 40 like cubes each is 2^39 mod 1000000007 = 755810045, and
  // six of them make 4534860270, more than 32 bits hold.
  std::string output;
};

// The outputs are worked out by hand (or as 6 * 2^(n-1) mod 1000000007 for identical cubes).
const Worked WORKED[] = {
    {"one cube, m 0: keep on the cube", "1 0\n" + PLAIN, "6\n"},
    {"one cube, m 1: a flip never returns", "1 1\n" + PLAIN, "0\n"},
    {"two cubes, m 0: keep-keep and flip-flip", "2 0\n" + PLAIN + PLAIN, "12\n"},
    {"two cubes, m 1", "2 1\n" + PLAIN + PLAIN, "6\n"},
    {"two cubes, m 2", "2 2\n" + PLAIN + PLAIN, "6\n"},
    {"two cubes, m 3 above n", "2 3\n" + PLAIN + PLAIN, "0\n"},
    {"two cubes, m -5", "2 -5\n" + PLAIN + PLAIN, "12\n"},
    {"m is the smallest 32-bit value", "2 -2147483648\n" + PLAIN + PLAIN, "12\n"},
    {"m is the largest 32-bit value", "2 2147483647\n" + PLAIN + PLAIN, "0\n"},
    {"pairing by position: only 3 and 5 pair alike", "2 0\n" + PLAIN + SWAP, "8\n"},
    {"four cubes paired two ways", "4 2\n" + PLAIN + SWAP + PLAIN + SWAP, "26\n"},
    {"31 cubes: 2^30 wraps", "31 0\n" + repeat(PLAIN, 31), "442450902\n"},
    {"40 cubes: total beyond 2^31", "40 0\n" + repeat(PLAIN, 40), "4534860270\n"},
    {"the largest n, 1099", "1099 0\n" + repeat(PLAIN, 1099), "5199642492\n"},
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
    {"values after the last row are not read", "1 0\n" + PLAIN + "7 7 7 x\n", "6\n"},
    {"garbage after the last row is not read",
     "1 0\n1 2 3 4 5 6 \xff" + std::string(1, '\0') + " junk", "6\n"},
    {"a sign right after the last value", "1 0\n1 2 3 4 5 6-", "6\n"},
    {"CR and Ctrl-Z after the last row are not read", "1 0\r\n1 2 3 4 5 6\r\n\x1a\r\n", "6\n"},
};

void PrintTo(const Worked &w, std::ostream *os) {
  *os << w.name;
}

class WorkedInput : public testing::TestWithParam<Worked> {};

// The counterpart of RefusedInput: the same way into the program, with inputs that it must accept.
TEST_P(WorkedInput, PrintsExactlyTheTotal) {
  const Worked &w = GetParam();
  Outcome r = run_chaincount(w.input);
  // Standard error is added to the failure text because it holds the reason if the program refused
  // the row.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, w.output);
  // Success must be silent: values left unread after the last row, for example, bring no warning.
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedInput, testing::ValuesIn(WORKED), case_name<Worked>);

// One command line with what it must lead to. The rows end in status 0 or 2; 1, for a refused or
// unreadable input, would show that the program had gone on to read when it should not have.
struct Invocation {
  const char *name;
  // The arguments after the program's name, in order. The order matters: a refusal names the later
  // of two clashing options, so --help --version complains about --version and --version -h about
  // -h.
  std::vector<std::string> args;
  const char *input;  // standard input, or null for a closed one, which no read may touch
  int status;
  std::string out;  // the whole of standard output, or its first line for the usage text
  std::string err;
};

// Also the mark by which the test knows a usage row: where out equals this text, only the first
// line of the output is compared.
const std::string USAGE_LINE = "Usage: chaincount < FILE\n";
// Joined from adjacent string literals, so CHAINCOUNT_VERSION has to be a macro that expands to a
// literal. The expected line then follows the version by itself.
const std::string VERSION_LINE = "chaincount " CHAINCOUNT_VERSION "\n";
// A read from a closed standard input fails and gives status 1, so a row with CLOSED that ends in
// 0 or 2 also shows that the program answered without reading.
const char *const CLOSED = nullptr;
// A valid input whose answer is 6. Beside the operand cubes.txt it shows that the operand is
// refused even though a good input is waiting.
const char ONE_CUBE[] = "1 0\n1 2 3 4 5 6\n";

// What standard error holds for a usage error: the reason, then the pointer to the help.
std::string usage_error(const std::string &reason) {
  // Two lines in one text, to be matched as a whole. All rows with status 2 go through here, so
  // the wording of the second line is kept in one place.
  return "chaincount: " + reason + "\nTry 'chaincount --help'.\n";
}
// The operand has to be passed as the program shows it, with quotes, escapes and any dots: for the
// argument a b that is 'a\x20b'.
std::string operand_error(const std::string &quoted) {
  return usage_error("unexpected operand " + quoted +
                     ": the input is read from standard input (chaincount < FILE)");
}

// The longest argument that is quoted whole. The limit counts characters before escaping: 100
// letters are cut to these 64 with dots after the quote, and 65 control bytes to 64, which take
// 256 characters once escaped.
const std::string ARGUMENT_OF_64 = std::string(64, 'c');

// clang-format off
const Invocation INVOCATIONS[] = {
    {"help", {"--help"}, CLOSED, 0, USAGE_LINE, ""},
    {"short help", {"-h"}, CLOSED, 0, USAGE_LINE, ""},
    {"version", {"--version"}, CLOSED, 0, VERSION_LINE, ""},
    // Long options abbreviated to any unambiguous prefix, as GNU programs take them.
    {"help abbreviated", {"--he"}, CLOSED, 0, USAGE_LINE, ""},
    {"help abbreviated to one letter", {"--h"}, CLOSED, 0, USAGE_LINE, ""},
    {"version abbreviated", {"--vers"}, CLOSED, 0, VERSION_LINE, ""},
    {"version abbreviated to one letter", {"--v"}, CLOSED, 0, VERSION_LINE, ""},
    {"a long option longer than its name", {"--versions"}, CLOSED, 2, "", usage_error("unknown option '--versions'")},
    {"a file name", {"cubes.txt"}, ONE_CUBE, 2, "", operand_error("'cubes.txt'")},
    {"a dash", {"-"}, CLOSED, 2, "", operand_error("'-'")},
    {"an empty argument", {""}, CLOSED, 2, "", operand_error("''")},
    {"an unknown long option", {"--verbose"}, CLOSED, 2, "", usage_error("unknown option '--verbose'")},
    {"an unknown short option", {"-v"}, CLOSED, 2, "", usage_error("unknown option '-v'")},
    {"short help with more letters", {"-hx"}, CLOSED, 2, "", usage_error("unknown option '-hx'")},
    // A long option takes no argument, and the refusal names the option that it stands for.
    {"help with a value", {"--help=all"}, CLOSED, 2, "", usage_error("option '--help' doesn't allow an argument")},
    {"version with a value", {"--version=1"}, CLOSED, 2, "", usage_error("option '--version' doesn't allow an argument")},
    {"abbreviated help with a value", {"--he=x"}, CLOSED, 2, "", usage_error("option '--help' doesn't allow an argument")},
    {"version with an empty value", {"--v="}, CLOSED, 2, "", usage_error("option '--version' doesn't allow an argument")},
    {"a value after a second option", {"--help", "--vers=2"}, CLOSED, 2, "", usage_error("option '--version' doesn't allow an argument")},
    {"an unknown long option with a value", {"--verbose=1"}, CLOSED, 2, "", usage_error("unknown option '--verbose=1'")},
    {"a name longer than the option, with a value", {"--versions=1"}, CLOSED, 2, "", usage_error("unknown option '--versions=1'")},
    {"short help with a value", {"-h=x"}, CLOSED, 2, "", usage_error("unknown option '-h=x'")},
    {"a bare equals sign after the dashes", {"--=x"}, CLOSED, 2, "", usage_error("unknown option '--=x'")},
    {"a value after the end of options is an operand", {"--", "--help=x"}, CLOSED, 2, "", operand_error("'--help=x'")},
    {"help with an operand", {"--help", "cubes.txt"}, CLOSED, 2, "", operand_error("'cubes.txt'")},
    {"an operand before help", {"cubes.txt", "-h"}, CLOSED, 2, "", operand_error("'cubes.txt'")},
    {"help and version", {"--help", "--version"}, CLOSED, 2, "", usage_error("'--version' cannot be combined with '--help'")},
    {"version and help", {"--version", "-h"}, CLOSED, 2, "", usage_error("'-h' cannot be combined with '--version'")},
    {"help twice", {"-h", "-h"}, CLOSED, 2, "", usage_error("'-h' is given twice")},
    {"version twice", {"--version", "--version"}, CLOSED, 2, "", usage_error("'--version' is given twice")},
    {"help twice, in its two spellings", {"--help", "-h"}, CLOSED, 2, "", usage_error("'-h' is given twice (also as '--help')")},
    {"version twice, once abbreviated", {"--vers", "--version"}, CLOSED, 2, "", usage_error("'--version' is given twice (also as '--vers')")},
    {"the end of options alone counts", {"--"}, ONE_CUBE, 0, "6\n", ""},
    {"the end of options twice: the second is an operand", {"--", "--"}, CLOSED, 2, "", operand_error("'--'")},
    {"help after the end of options is an operand", {"--", "--help"}, CLOSED, 2, "", operand_error("'--help'")},
    {"a quote in an argument is escaped", {"it's"}, CLOSED, 2, "", operand_error("'it\\'s'")},
    {"a space in an argument is written in hexadecimal", {"a b"}, CLOSED, 2, "", operand_error("'a\\x20b'")},
    {"an argument of exactly 64 characters is quoted whole", {ARGUMENT_OF_64}, CLOSED, 2, "", operand_error("'" + ARGUMENT_OF_64 + "'")},
    {"a long argument is quoted in part", {std::string(100, 'c')}, CLOSED, 2, "", operand_error("'" + ARGUMENT_OF_64 + "'...")},
    {"the longest usage error: 65 control bytes", {std::string(65, '\x01')}, CLOSED, 2, "", operand_error("'" + repeat("\\x01", 64) + "'...")},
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
  launch.source = input == nullptr ? Source::Closed : Source::Text;
  // A std::string must not be built from a null pointer, so a closed input is passed as an empty
  // text; the source set above is what tells the two apart.
  return run_chaincount(input == nullptr ? "" : input, launch);
}

class CommandLine : public testing::TestWithParam<Invocation> {};

TEST_P(CommandLine, AnswersOrRefusesBeforeReading) {
  const Invocation &c = GetParam();
  Outcome r = run_with(c.args, c.input);
  EXPECT_EQ(r.status, c.status) << r.err;
  // If the output has no line feed, find returns npos, adding 1 wraps it to 0 and substr gives an
  // empty string, so the comparison fails as it should.
  if (c.out == USAGE_LINE)
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), USAGE_LINE);
  else
    EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(INVOCATIONS), case_name<Invocation>);

// A plain TEST may share the name CommandLine with the fixture, because the table's tests are
// registered under Table/CommandLine.
TEST(CommandLine, TheUsageTextGivesTheFormatAndTheStatuses) {
  const Outcome help = run_with({"--help"}, CLOSED);
  // The table compares only the first line of the usage text, so this is where the two spellings
  // are held to the same text in full.
  EXPECT_EQ(run_with({"-h"}, CLOSED).out, help.out);
  // Searched in the text as printed: the spaces around the lone -- are part of what is looked for,
  // and single_spaced would not keep them.
  for (const char *part : {"n m", "--version", "  --  "})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // The pairs of opposite faces, and each status with its own words, whatever the wrapping.
  const std::string words = single_spaced(help.out);
  // These phrases are longer than a line of the help, so they are sought in the copy where a line
  // break and its indent count as one space.
  for (const char *part :
       {"the 1st and 6th, 2nd and 4th, 3rd and 5th values lie on opposite faces",
        "Exit status: 0 the answer was printed; 1 the input was refused or could not be read, the "
        "output could not be written, or the system refused the count's thread; 2 the command "
        "line was wrong."})
    EXPECT_NE(words.find(part), std::string::npos) << part;
  // The figures that it states are the program's own bounds.
  for (const std::string &figure :
       {"cubes (1.." + std::to_string(N - 1) + ")", "modulo " + std::to_string(MOD) + "."})
    EXPECT_NE(help.out.find(figure), std::string::npos) << figure;
  // It fits a terminal of 80 columns.
  std::size_t start = 0;
  // Here end is the next line feed, so end - start is the line's length without it, and the
  // following line starts at end + 1. The length is in bytes, which equals columns as long as the
  // text is plain ASCII.
  for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
  // After the loop start is just past the last line feed. It equals the size only if nothing
  // follows, and the loop has then measured every line.
  EXPECT_EQ(start, help.out.size()) << "the last line has no line feed";
}

}  // namespace
