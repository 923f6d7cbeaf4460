// The real program against independent counts: naive enumeration of every keep-or-flip
// sequence for small n, and a bottom-up table for n up to the largest accepted.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "reference.h"
#include "run.h"

namespace {

std::int64_t program_total(const std::vector<Row> &rows, int m) {
  Outcome r = run_chaincount(input_text(rows, m));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return std::stoll(r.out);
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

// Pages are advised and faulted in ahead by what the system offers; the answers never change.
TEST(LargeChain, WithoutHugePagesOrPrefaultTheAnswersAreTheSameAndNothingIsSaid) {
  const struct {
    const char *what;
    bool no_huge_pages, no_prefault;
  } systems[] = {
      {"no huge pages", true, false}, {"no prefault", false, true}, {"neither", true, true}};
  const auto rows = random_rows(1099, 5u);
  for (const auto &system : systems)
    for (int m : {0, 549, 1099}) {
      Launch launch;
      launch.no_huge_pages = system.no_huge_pages;
      launch.no_prefault = system.no_prefault;
      Outcome r = run_chaincount_as(input_text(rows, m), launch);
      EXPECT_EQ(r.status, 0) << system.what << ", m " << m << ": " << r.err;
      EXPECT_EQ(r.err, "") << system.what << ", m " << m;
      EXPECT_EQ(r.out, std::to_string(table_total(rows, m)) + "\n") << system.what << ", m " << m;
    }
  // Smaller chains, where every stretch stays on small pages and all of it is faulted in ahead.
  for (int n : {31, 300})
    for (bool no_prefault : {false, true}) {
      const auto small = random_rows(n, static_cast<std::uint32_t>(n));
      Launch launch;
      launch.no_prefault = no_prefault;
      Outcome r = run_chaincount_as(input_text(small, n / 2), launch);
      EXPECT_EQ(r.out, std::to_string(table_total(small, n / 2)) + "\n") << n << " cubes";
    }
}

TEST(LargeChain, TotalsBeyond32BitsArePrintedExactly) {
  // Random chains whose total does not fit in 32 bits: the first two seeds that give one.
  int checked = 0;
  for (std::uint32_t seed = 1; seed <= 40 && checked < 2; ++seed) {
    const auto rows = random_rows(1099, seed);
    const std::int64_t expected = table_total(rows, 0);
    if (expected <= std::numeric_limits<std::int32_t>::max()) continue;
    EXPECT_EQ(program_total(rows, 0), expected) << "seed " << seed;
    ++checked;
  }
  EXPECT_EQ(checked, 2) << "no seed gave a total beyond 32 bits";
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
