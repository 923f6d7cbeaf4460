// The stack that the count needs (stack.h): the decision on the limits, and the program under
// stack limits set before it starts.
#include "stack.h"

#include <gtest/gtest.h>
#include <regex.h>
#include <sys/resource.h>

#include <cstring>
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

// The number that the one group of the POSIX extended regular expression `pattern` captures in
// `text`, or -1 (with a test failure naming `what`) if the text does not match.
long captured_number(const std::string &text, const std::string &pattern, const std::string &what) {
  regex_t expression;
  regmatch_t found[2];
  if (regcomp(&expression, pattern.c_str(), REG_EXTENDED) != 0) {
    ADD_FAILURE() << "bad pattern " << pattern;
    return -1;
  }
  const bool matched = regexec(&expression, text.c_str(), 2, found, 0) == 0;
  regfree(&expression);
  if (!matched) {
    ADD_FAILURE() << "not " << what << ": " << text;
    return -1;
  }
  return std::stol(text.substr(static_cast<std::size_t>(found[1].rm_so),
                               static_cast<std::size_t>(found[1].rm_eo - found[1].rm_so)));
}

std::string cubes_text(int cubes) {
  return std::to_string(cubes) + (cubes == 1 ? " cube" : " cubes");
}

// The stack needed, as a refusal names it: "counting N cube(s) needs K KiB of stack, but the
// stack limit is H KiB (ulimit -s)". Returns K, or -1 (with a failure) if the line is not that.
long needed_kib(const Outcome &r, int cubes, long hard_kib) {
  return captured_number(
      r.err,
      "^chaincount: counting " + cubes_text(cubes) +
          " needs ([0-9]+) KiB of stack, but the stack limit is " + std::to_string(hard_kib) +
          " KiB \\(ulimit -s\\)\n$",
      "a stack refusal for " + cubes_text(cubes) + " at " + std::to_string(hard_kib) + " KiB");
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
      {"a soft limit of 64 KiB is raised to a hard one of 4 MiB", 64, 4096, true},
      {"a hard limit of 32 KiB is refused", 32, 32, false},
      {"a hard limit of 128 KiB is refused", 128, 128, false},
      // 1099 cubes need more than count_stack_bytes(1099), which is over 256 KiB (checked
      // below): the refusal names the hard limit, not the soft one.
      {"a hard limit of 256 KiB is refused", 32, 256, false},
  };
  ASSERT_GT(count_stack_bytes(1099), std::size_t{256} << 10);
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
  SKIP_WITHOUT(Feature::FixedStack);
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

// The need of 1099 cubes of the stack tests, as the program names it with the small environment
// of the StackLimit rows, in KiB.
long deepest_need_kib() {
  static const long kib = [] {
    Launch launch;
    launch.small_environment = true;
    launch.stack_hard_kib = 64;
    return needed_kib(run_chaincount(input_text(deepest_rows(), 1099), launch), 1099, 64);
  }();
  return kib;
}

struct Limit {
  const char *name;
  bool from_need;  // kib is added to the need of 1099 cubes, or is the limit of an optimised
                   // build (see build_kib)
  long kib;
  // One cube is refused, naming more than the limit: the reserve for the calls around the
  // count, the gap below the strings and the stack already in use each take a part of it.
  bool one_cube_refused = false;
};

// A small limit of an optimised build, `kib`, for this build: moved up by what this build's
// reserve takes beyond the 8 KiB of an optimised one, as its start-up and its reading of the
// input, before any check of the stack, take more too (AddressSanitizer's larger frames).
long build_kib(long kib) {
  return kib + static_cast<long>((stack_figures().reserve >> 10) - 8);
}

void PrintTo(const Limit &limit, std::ostream *os) {
  *os << limit.name;
}

// Where the program reaches main, the outcome under a stack limit depends only on the input and
// the limit, never on where the kernel happens to put the stack, and it never dies by a signal:
// it answers, or it refuses with status 1 and one line. Around the least limit that reaches
// main, and on both sides of the need of 1099 cubes, as the program names it; m = n recurses
// 1099 levels deep with little work.
class StackLimit : public testing::TestWithParam<Limit> {};

TEST_P(StackLimit, GivesOneOutcomeAndNoSignal) {
  const long kib =
      GetParam().from_need ? GetParam().kib + deepest_need_kib() : build_kib(GetParam().kib);
  ASSERT_GT(kib, 0);
  const std::string big = input_text(deepest_rows(), 1099);
  const struct {
    const char *what;
    std::string input;
  } inputs[] = {
      {"one cube", "1 0\n" + PLAIN},
      {"one cube, refused", "1 0\n1 2 3 4 5 x\n"},
      {"1099 cubes", big},
      {"1099 cubes, refused at the last label", big.substr(0, big.size() - 2) + "9\n"},
  };
  for (const auto &in : inputs) {
    Launch launch;
    launch.small_environment = true;
    launch.stack_hard_kib = kib;
    const Outcome first = run_chaincount(in.input, launch);
    if (GetParam().one_cube_refused && in.input == inputs[0].input) {
      EXPECT_EQ(first.status, 1) << in.what;
      EXPECT_GT(needed_kib(first, 1, kib), kib) << in.what;
    }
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

const Limit LIMITS[] = {
    {"16 KiB", false, 16, true},       {"20 KiB", false, 20}, {"24 KiB", false, 24},
    {"the need less 2 KiB", true, -2}, {"the need", true, 0}, {"the need and 2 KiB", true, 2},
};

INSTANTIATE_TEST_SUITE_P(KiB, StackLimit, testing::ValuesIn(LIMITS), case_name<Limit>);

// The need on made-up stack layouts, at addresses of a buffer laid out as the system lays out
// the top of a stack: the frame lowest, then the platform name, then the strings.
TEST(Stack, TheNeedOnAMadeUpLayout) {
  static char stack[4096];
  const auto at = [](std::size_t offset) {
    return reinterpret_cast<std::uintptr_t>(stack + offset);
  };
  std::strcpy(stack + 200, "x86_64");          // the platform name: 7 bytes with its NUL
  std::strcpy(stack + 1000, "prog");           // argv[0]
  std::strcpy(stack + 1005, "A=1");            // the environment
  std::strcpy(stack + 1009, "/usr/bin/prog");  // the file name: ends at 1023, the top
  char *argv[] = {stack + 1000, nullptr};
  char *env[] = {stack + 1005, nullptr};
  char *none[] = {nullptr};
  const auto *random = reinterpret_cast<const unsigned char *>(stack + 300);
  const std::size_t gap = 8208;
  const struct {
    const char *what;
    char **argv, **env;
    StartData start;
    std::size_t frame;  // offset of the asking frame
    std::size_t in_use;
  } cases[] = {
      // (top + 8 - strings) + gap + (end of the platform name - frame)
      {"with the platform name",
       argv,
       env,
       {stack + 1009, stack + 200, random},
       100,
       (1023 + 8 - 1000) + gap + (207 - 100)},
      {"with only the random bytes",
       argv,
       env,
       {stack + 1009, nullptr, random},
       100,
       (1023 + 8 - 1000) + gap + (316 - 100)},
      {"without either, the gap is counted twice",
       argv,
       env,
       {stack + 1009, nullptr, nullptr},
       100,
       (1023 + 8 - 1000) + gap + (1000 - 100)},
      {"without a file name",
       argv,
       env,
       {nullptr, stack + 200, random},
       100,
       (1009 + 8 - 1000) + gap + (207 - 100)},
      {"without an environment",
       argv,
       nullptr,
       {nullptr, stack + 200, random},
       100,
       (1005 + 8 - 1000) + gap + (207 - 100)},
      {"a platform name above the strings is not taken",
       argv,
       env,
       {stack + 1009, stack + 1005, random},
       100,
       (1023 + 8 - 1000) + gap + (1000 - 100)},
      {"a platform name below the frame is not taken",
       argv,
       env,
       {stack + 1009, stack + 200, random},
       250,
       (1023 + 8 - 1000) + gap + (1000 - 250)},
      {"no strings at all", none, nullptr, {nullptr, nullptr, nullptr}, 100, 8 + gap},
  };
  for (const auto &c : cases) {
    const StackLayout layout = stack_layout(c.argv, c.env, c.start, at(c.frame));
    EXPECT_EQ(stack_in_use(layout, gap), c.in_use) << c.what;
  }
}

TEST(Stack, WithoutStartDataTheStringsAndTheAllowanceAreCounted) {
  char arg0[] = "prog", arg1[] = "--", var[] = "HOME=/root";
  char *argv[] = {arg0, arg1, nullptr};
  char *env[] = {var, nullptr};
  // An allowance of 64 KiB, 5 + 3 + 11 bytes of strings, three pointers and two null pointers.
  EXPECT_EQ(estimated_stack_in_use(argv, env), 65536 + 19 + 5 * sizeof(char *));
  EXPECT_EQ(estimated_stack_in_use(argv, nullptr), 65536 + 8 + 3 * sizeof(char *));
}

TEST(Stack, TheMessagesNameTheKiB) {
  const struct {
    int cubes;
    unsigned long long need, hard;
    bool raise;
    std::string message;
  } cases[] = {
      {1, 18432, 16384, false,
       "counting 1 cube needs 18 KiB of stack, but the stack limit is 16 KiB (ulimit -s)"},
      {1, 18433, 16384, false,
       "counting 1 cube needs 19 KiB of stack, but the stack limit is 16 KiB (ulimit -s)"},
      {2, 18431, 17407, false,
       "counting 2 cubes needs 18 KiB of stack, but the stack limit is 16 KiB (ulimit -s)"},
      {1, 20480, 0, true, "cannot raise the stack limit to the 20 KiB that 1 cube needs: why"},
      {1099, 300001, 0, true,
       "cannot raise the stack limit to the 293 KiB that 1099 cubes need: why"},
  };
  for (const auto &c : cases) {
    char text[160];
    Message why = start_message(text, sizeof text);
    if (c.raise)
      add_raise_failure(&why, c.cubes, c.need, "why");
    else
      add_stack_refusal(&why, c.cubes, c.need, c.hard);
    EXPECT_EQ(std::string(text), c.message);
  }
}

// A soft limit far below the need that may not be raised: the count is refused rather than
// run out of stack. The soft limit is one that the program and its sanitizers' start-up fit in
// (at 16 KiB the AddressSanitizer build's start-up itself may run out of stack).
TEST(Stack, AFailedRaiseOfTheSoftLimitIsRefusedWithItsReason) {
  SKIP_WITHOUT(Feature::SeccompFilter);
  Launch launch;
  launch.small_environment = true;
  launch.no_stack_raise = true;
  launch.stack_soft_kib = 32;
  const Outcome r = run_chaincount(input_text(deepest_rows(), 1099), launch);
  EXPECT_EQ(r.status, 1) << "signal " << r.signal;
  EXPECT_EQ(r.out, "");
  captured_number(r.err,
                  "^chaincount: cannot raise the stack limit to the ([0-9]+) KiB that 1099 cubes "
                  "need: Operation not permitted\n$",
                  "a failed raise");
}

// The need of 1099 cubes that an estimate of the stack in use gives at the least: the allowance
// and the bound of the count, without the strings, in KiB.
long least_estimate_kib() {
  return static_cast<long>((STACK_ALLOWANCE + count_stack_bytes(1099) + 1023) / 1024);
}

// Where the system gives its start data, the program measures the stack in use, which lies
// well below the estimate made where it gives none: the gap of an 8 KiB or 4 KiB page and the
// start-up data, not the allowance of 64 KiB.
TEST(Stack, OnLinuxTheStackInUseIsMeasuredNotEstimated) {
  SKIP_WITHOUT(Feature::StartData);
  if (program_is_portable()) GTEST_SKIP() << "the program under test is the portable build";
  EXPECT_LT(deepest_need_kib(), least_estimate_kib());
}

// Where the system gives no start data (the portable build), the need holds the allowance and
// the count's bound at least, besides the strings. The portable program and this harness may be
// built with other flags; both are optimised builds in make platforms.
TEST(Stack, WithoutStartDataTheNeedHoldsTheAllowance) {
  if (!program_is_portable()) GTEST_SKIP() << "the program under test gives start data";
  EXPECT_GE(deepest_need_kib(), least_estimate_kib());
}

// The arguments and the environment are on the stack too: a variable of 40 KB adds at least
// 39 KiB to the need.
TEST(Stack, TheNeedGrowsWithTheEnvironment) {
  const std::string input = input_text(deepest_rows(), 1099);
  Launch launch;
  launch.small_environment = true;
  launch.stack_hard_kib = 256;
  const long without = needed_kib(run_chaincount(input, launch), 1099, 256);
  launch.environment = {"BIG=" + std::string(40000, 'x')};
  const long with = needed_kib(run_chaincount(input, launch), 1099, 256);
  EXPECT_GE(with, without + 39) << without << " KiB without the variable";
}

}  // namespace
