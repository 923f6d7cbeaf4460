// The stack that the count needs (stack.h): the decision on the limits, and the program under
// stack limits set before it starts.
#include "stack.h"

#include <gtest/gtest.h>
#include <regex.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace {

TEST(Stack, TheDecisionOnTheLimits) {
  const unsigned long long none = RLIM_INFINITY, need = 300000;
  const struct {
    unsigned long long soft, hard;
    StackDecision decision;
  } cases[] = {
      {none, none, STACK_FITS},           {need, need, STACK_FITS},
      {need + 1, none, STACK_FITS},       {need - 1, none, STACK_RAISE_SOFT},
      {need - 1, need, STACK_RAISE_SOFT}, {8192, need + 1, STACK_RAISE_SOFT},
      {need - 1, need - 1, STACK_REFUSE}, {8192, 8192, STACK_REFUSE},
  };
  for (const auto &c : cases)
    EXPECT_EQ(decide_stack(need, c.soft, c.hard), c.decision) << c.soft << " / " << c.hard;
}

// The stack needed, as a refusal names it: "counting N cube(s) needs K KiB of stack, but the
// stack limit is H KiB (ulimit -s)". Returns K, or -1 (with a failure) if the line is not that.
long needed_kib(const Outcome &r, int cubes, long hard_kib) {
  const std::string pattern = "^chaincount: counting " + std::to_string(cubes) +
                              (cubes == 1 ? " cube" : " cubes") +
                              " needs ([0-9]+) KiB of stack, but the stack limit is " +
                              std::to_string(hard_kib) + " KiB \\(ulimit -s\\)\n$";
  regex_t refusal;
  regmatch_t found[2];
  if (regcomp(&refusal, pattern.c_str(), REG_EXTENDED) != 0) {
    ADD_FAILURE() << "bad pattern " << pattern;
    return -1;
  }
  const bool matched = regexec(&refusal, r.err.c_str(), 2, found, 0) == 0;
  regfree(&refusal);
  if (!matched) {
    ADD_FAILURE() << "not a stack refusal for " << cubes << " cubes at " << hard_kib
                  << " KiB: " << r.err;
    return -1;
  }
  return std::stol(r.err.substr(static_cast<std::size_t>(found[1].rm_so),
                                static_cast<std::size_t>(found[1].rm_eo - found[1].rm_so)));
}

// The chain of the stack tests: the largest n, on seeded random rows.
const std::vector<Row> &deepest_rows() {
  static const std::vector<Row> rows = random_rows(1099, 17u);
  return rows;
}

// The deepest recursion, at the largest n, under stack limits set before the program starts.
TEST(Stack, TheCountFitsInASmallStackOrIsRefused) {
  const std::string input = input_text(deepest_rows(), 0);
  const std::string answer = std::to_string(table_total(deepest_rows(), 0)) + "\n";
  const struct {
    const char *what;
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
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    Launch launch;
    launch.args = args;
    launch.fixed_stack = true;
    launch.stack_hard_kib = 64;
    const long kib = needed_kib(run_chaincount(input, launch), 1099, 64);
    ASSERT_GT(kib, 64);
    launch.stack_hard_kib = kib;
    Outcome r = run_chaincount(input, launch);
    EXPECT_EQ(r.status, 0) << kib << " KiB, " << args.size() << " arguments: " << r.err;
    EXPECT_EQ(r.out, answer);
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
    EXPECT_TRUE(first.status == 0 || first.status == 1) << in.what << ": " << first.status;
    EXPECT_EQ(first.out.empty(), first.status != 0) << in.what;
    for (int run = 1; run < 5; ++run) {
      const Outcome again = run_chaincount(in.input, launch);
      ASSERT_EQ(again.signal, 0) << in.what << ", run " << run;
      ASSERT_EQ(again.status, first.status) << in.what << ", run " << run << ": " << again.err;
      ASSERT_EQ(again.out, first.out) << in.what << ", run " << run;
      ASSERT_EQ(again.err, first.err) << in.what << ", run " << run;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KiB, StackLimit, testing::Values(16, 20, 24, 296, 298, 300));

}  // namespace
