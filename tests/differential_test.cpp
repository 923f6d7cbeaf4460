// The real program against independent counts: naive enumeration of every keep-or-flip
// sequence for small n, and a bottom-up table for n up to the largest accepted.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "helpers.h"

namespace {

// Through the real program: the total it prints for the chain `rows` with threshold m. Unless
// it exits with status 0, writes nothing to standard error and prints one number on a line,
// -1 (which no count is) and a test failure that shows the whole outcome.
std::int64_t program_total(const std::vector<Row> &rows, int threshold) {
  Outcome r = run_chaincount(input_text(rows, threshold));
  const bool one_number = r.out.size() >= 2 && r.out.back() == '\n' &&
                          r.out.find_first_not_of("0123456789") == r.out.size() - 1;
  if (r.status == 0 && r.err.empty() && one_number) return std::stoll(r.out);
  ADD_FAILURE() << "status " << r.status << ", signal " << r.signal << ", standard output \""
                << r.out << "\", standard error \"" << r.err << "\"";
  return -1;
}

// Every n from 1 to 12, three seeded random chains and one chain of alike cubes each, and every
// m from -2 to n + 2.
class SmallChain : public testing::TestWithParam<int> {};

TEST_P(SmallChain, MatchesNaiveEnumeration) {
  const int n = GetParam();
  std::vector<std::vector<Row>> chains = {alike_rows(n)};
  for (std::uint32_t seed = 1; seed <= 3; ++seed) chains.push_back(random_rows(n, 1000 * seed + n));
  for (const auto &rows : chains)
    for (int m = -2; m <= n + 2; ++m)
      EXPECT_EQ(program_total(rows, m), naive_total(rows, m)) << input_text(rows, m);
}

INSTANTIATE_TEST_SUITE_P(N, SmallChain, testing::Range(1, 13));

struct Large {
  int n;
  int m;
  bool alike;  // every row 1 2 3 4 5 6, or seeded random rows that pair differently cube by cube
};

std::string large_name(const testing::TestParamInfo<Large> &info) {
  const Large &c = info.param;
  std::string m = c.m < 0 ? "minus" + std::to_string(-c.m) : std::to_string(c.m);
  return "n" + std::to_string(c.n) + "_m" + m + (c.alike ? "_alike" : "_random");
}

std::vector<Large> large_cases() {
  std::vector<Large> cases;
  for (int n : {317, 1098, 1099})
    for (bool alike : {false, true})
      for (int m : {-5, 0, 1, n / 4, n / 2, 3 * n / 4, n - 10, n - 1, n, n + 1})
        cases.push_back({n, m, alike});
  return cases;
}

void PrintTo(const Large &c, std::ostream *os) {
  *os << c.n << " cubes, m " << c.m;
}

class LargeChain : public testing::TestWithParam<Large> {};

TEST_P(LargeChain, MatchesBottomUpTable) {
  const Large &c = GetParam();
  const auto rows = c.alike ? alike_rows(c.n) : random_rows(c.n, 7u * static_cast<unsigned>(c.n));
  EXPECT_EQ(program_total(rows, c.m), table_total(rows, c.m));
}

INSTANTIATE_TEST_SUITE_P(Table, LargeChain, testing::ValuesIn(large_cases()), large_name);

// Pages are advised and faulted in ahead by what the system offers; the answers never change
// and nothing is said. Chains from 450 cubes at m = 0 have stretches dense enough for huge
// pages; every chain of 31 cubes or more has runs of small pages to fault in ahead.
TEST(LargeChain, WithoutHugePagesOrPrefaultTheAnswersAreTheSameAndNothingIsSaid) {
  SKIP_WITHOUT(Feature::HugePageControl);
  SKIP_WITHOUT(Feature::SeccompFilter);
  const struct {
    const char *what;
    int n, m;
    bool no_huge_pages, no_prefault;
  } cases[] = {
      {"no huge pages, dense stretches", 460, 0, true, false},
      {"no huge pages, m = n/2", 460, 230, true, false},
      {"no prefault, small pages only", 300, 150, false, true},
      {"no prefault, dense stretches", 460, 0, false, true},
      {"neither, dense stretches", 460, 0, true, true},
      {"neither, m = n", 460, 460, true, true},
  };
  for (const auto &c : cases) {
    const auto rows = random_rows(c.n, static_cast<std::uint32_t>(c.n));
    Launch launch;
    launch.no_huge_pages = c.no_huge_pages;
    launch.no_prefault = c.no_prefault;
    Outcome r = run_chaincount(input_text(rows, c.m), launch);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, std::to_string(table_total(rows, c.m)) + "\n") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

TEST(LargeChain, TotalsBeyond32BitsArePrintedExactly) {
  // Random rows whose total does not fit in 32 bits (the alike rows of the worked inputs are
  // the other such case).
  const auto rows = random_rows(1099, 6u);
  const std::int64_t expected = table_total(rows, 0);
  ASSERT_GT(expected, std::numeric_limits<std::int32_t>::max()) << "the chain no longer shows it";
  EXPECT_EQ(program_total(rows, 0), expected);
}

TEST(Modulus, ACountThatIsAMultipleOfTheModulusCountsZero) {
  // The count for start label 6 is a multiple of 1000000007, and its keep and flip on the first
  // cube are not: their residues add up to exactly 1000000007, which must reduce to 0.
  std::ifstream fixture(FIXTURES "/modulus-sum.txt"), answer(FIXTURES "/modulus-sum.expected");
  std::vector<Row> rows;
  int m = 0;
  ASSERT_TRUE(parse_input(fixture, &rows, &m));
  ASSERT_EQ(rows.size(), 79u);
  std::int64_t expected = 0;
  answer >> expected;
  EXPECT_EQ(table_total(rows, m), expected);
  EXPECT_EQ(program_total(rows, m), expected);
}

}  // namespace
