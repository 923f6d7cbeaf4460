// The program's work on a stack of its own (stack.h): the stack and its guard page, the deepest
// count with room to spare, the program under every stack limit the system starts it with, and
// a thread that the system refuses.
#include "stack.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "count.h"
#include "helpers.h"
#include "platform.h"

namespace {

// The chain of the stack tests: the largest n, on seeded random rows, with m = 0, so that the
// recursion goes 1099 levels deep and every start label counts.
const std::vector<Row> &deepest_rows() {
  static const std::vector<Row> rows = random_rows(1099, 17u);
  return rows;
}

// What a work that looks at its own stack saw there.
struct Seen {
  std::uintptr_t local = 0;       // the address of one of its locals
  std::vector<Mapping> mappings;  // the process's mappings while it ran
  bool known = false;             // the thread library gave its stack:
  void *low = nullptr;            // its lowest address
  std::size_t bytes = 0;          // and its size
};

void look_at_stack(void *context) {
  Seen &seen = *static_cast<Seen *>(context);
  volatile char local = 0;
  seen.local = reinterpret_cast<std::uintptr_t>(&local);
  seen.mappings = mappings();
  seen.known = thread_stack(&seen.low, &seen.bytes);
}

// The work runs on a stack of the size asked for, of fresh memory with a guard page below it, so
// that an overflow faults instead of writing past the stack; where the machine has huge pages,
// the stack is advised small, so that the few pages the count touches cost a small page each.
// The stack is unmapped when the work is done.
TEST(Stack, TheWorkRunsAboveAGuardPageOnSmallPages) {
  SKIP_WITHOUT(Feature::PageResidence);
  const PageSizes sizes = system_page_sizes();
  const std::size_t bytes = 64 * sizes.page;
  Seen seen;
  ASSERT_EQ(run_on_own_stack(look_at_stack, &seen, bytes, sizes.page), 0);
  ASSERT_FALSE(seen.mappings.empty()) << "/proc/self/smaps cannot be read";
  std::size_t at = 0;
  while (at < seen.mappings.size() && seen.mappings[at].end <= seen.local) ++at;
  ASSERT_LT(at, seen.mappings.size());
  ASSERT_GT(at, 0u);
  const Mapping &stack = seen.mappings[at], &guard = seen.mappings[at - 1];
  // Once the work has returned, the guard (the lowest page) and the stack's highest page are
  // unmapped: msync refuses a range that is not mapped. Asked before anything else is
  // allocated, which could be mapped there again.
  char *const lowest = reinterpret_cast<char *>(guard.start);
  const bool guard_unmapped = msync(lowest, sizes.page, MS_ASYNC) != 0 && errno == ENOMEM;
  const bool top_unmapped =
      msync(lowest + bytes - sizes.page, sizes.page, MS_ASYNC) != 0 && errno == ENOMEM;
  EXPECT_TRUE(guard_unmapped);
  EXPECT_TRUE(top_unmapped);
  EXPECT_EQ(stack.permissions.substr(0, 2), "rw");
  // The stack takes what was asked for: one page for the guard, the rest for the frames.
  EXPECT_EQ(guard.end, stack.start);
  EXPECT_EQ(guard.end - guard.start, sizes.page);
  EXPECT_EQ(guard.permissions.substr(0, 3), "---");
  EXPECT_LT(seen.local - guard.start, bytes);
  ASSERT_TRUE(seen.known);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(seen.low), stack.start)
      << "the frames start above the guard";
  EXPECT_EQ(seen.bytes, bytes - sizes.page);
  if (sizes.huge_page != 0) {
    EXPECT_NE(stack.flags.find(" nh "), std::string::npos) << stack.flags;
  }
}

// The count of the input `text` in this process, as the program counts it on its own stack: the
// reading, the page advice and the six counts.
struct DeepCount {
  const std::string *text;
  long long total;
};

void count_deep(void *context) {
  DeepCount &count = *static_cast<DeepCount *>(context);
  count.total = read_text(*count.text) ? (advise_pages(system_page_sizes()), total_count()) : -1;
}

// Counts `text` on a stack of `bytes` bytes and exits: status 0 if the total is `expected`.
[[noreturn]] void count_on_stack_and_exit(const std::string &text, long long expected,
                                          std::size_t bytes) {
  DeepCount count{&text, 0};
  const int error = run_on_own_stack(count_deep, &count, bytes, system_page_sizes().page);
  std::exit(error == 0 && count.total == expected ? 0 : 1);
}

// The constant leaves a wide margin where the frames are largest: the deepest count fits in an
// eighth of it in every build (an overflow would fault on the guard page). In a child process,
// so that a fault is this test's failure alone.
TEST(Stack, TheDeepestCountFitsInAnEighthOfTheStack) {
  const std::string text = input_text(deepest_rows(), 0);
  const long long expected = table_total(deepest_rows(), 0);
  EXPECT_EXIT(count_on_stack_and_exit(text, expected, WORK_STACK_BYTES / 8),
              testing::ExitedWithCode(0), "");
}

// A start of the work that is refused: how, the stack asked for, and the errors that the C
// library may report for it.
struct RefusedStack {
  const char *name;
  bool (*refuse)();   // installs the refusal in this process (system.h), or null for none
  std::size_t pages;  // the stack asked for, in small pages, its guard included
  std::vector<int> errors;
};

void PrintTo(const RefusedStack &row, std::ostream *os) {
  *os << row.name;
}

const RefusedStack REFUSED_STACKS[] = {
    // One page of frames, below what the thread library takes for a stack.
    {"a stack below the thread library's least", nullptr, 2, {EINVAL}},
    {"the guard page", refuse_guard_page, 64, {EACCES}},
    {"the thread", refuse_threads, 64, {EPERM, EAGAIN}},
};

// The address ranges mapped in `after` that no mapping of `before` covered, as text; empty if
// there are none. Only fresh ranges count: a runtime that maps more of a range it reserved
// before (as the sanitizers' allocator does) maps nothing fresh.
std::string fresh_ranges(const std::vector<Mapping> &before, const std::vector<Mapping> &after) {
  std::string fresh;
  for (const Mapping &m : after) {
    std::uintptr_t covered = 0;
    for (const Mapping &b : before) {
      const std::uintptr_t low = std::max(m.start, b.start), high = std::min(m.end, b.end);
      if (low < high) covered += high - low;
    }
    if (covered < m.end - m.start)
      fresh += std::to_string(m.start) + "-" + std::to_string(m.end) + " " + m.permissions + ", " +
               std::to_string(m.end - m.start - covered) + " bytes fresh\n";
  }
  return fresh;
}

void mark_ran(void *ran) {
  *static_cast<bool *>(ran) = true;
}

// Refuses the start as `row` says, then runs a work that marks that it ran: exits 0 if the work
// did not run, the error is one of the row's, and nothing is mapped that was not before.
[[noreturn]] void refuse_and_compare(const RefusedStack &row) {
  if (row.refuse != nullptr && !row.refuse()) std::_Exit(3);
  const std::size_t page = system_page_sizes().page;
  mappings();  // the reading's own allocations first, so that the two readings see the same
  const std::vector<Mapping> before = mappings();
  bool ran = false;
  const int error = run_on_own_stack(mark_ran, &ran, row.pages * page, page);
  const std::vector<Mapping> after = mappings();
  const std::string fresh = fresh_ranges(before, after);
  bool expected = false;
  for (int e : row.errors) expected = expected || error == e;
  if (!expected) std::fprintf(stderr, "error %d: %s\n", error, std::strerror(error));
  if (ran) std::fprintf(stderr, "the work ran\n");
  if (!fresh.empty()) std::fprintf(stderr, "the stack is left mapped:\n%s", fresh.c_str());
  std::_Exit(expected && !ran && fresh.empty() ? 0 : 1);
}

class RefusedStackOf : public testing::TestWithParam<RefusedStack> {};

// A refused start leaves nothing mapped: the stack, and its guard, are unmapped on every path.
// In a child process, where a refusal that a seccomp filter installs stays.
TEST_P(RefusedStackOf, LeavesTheMappingsAsTheyWere) {
  SKIP_WITHOUT(Feature::PageResidence);
  const RefusedStack &row = GetParam();
  if (row.refuse != nullptr) SKIP_WITHOUT(Feature::SeccompFilter);
  const long least = sysconf(_SC_THREAD_STACK_MIN);
  if (row.refuse == nullptr && least > 0 &&
      static_cast<std::size_t>(least) <= (row.pages - 1) * system_page_sizes().page)
    GTEST_SKIP() << "the thread library takes a stack of one page here";
  EXPECT_EXIT(refuse_and_compare(row), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedStackOf, testing::ValuesIn(REFUSED_STACKS),
                         case_name<RefusedStack>);

// A start of the count that the system refuses: what it refuses, and the errors that the C
// library may report for it (musl reports a clone refused with EPERM as EAGAIN).
struct RefusedStart {
  const char *name;
  bool Launch::*refuse;
  std::vector<int> errors;
};

void PrintTo(const RefusedStart &row, std::ostream *os) {
  *os << row.name;
}

const RefusedStart REFUSED_STARTS[] = {
    {"the thread", &Launch::no_threads, {EPERM, EAGAIN}},
    {"the stack mapping", &Launch::no_stack_mapping, {EPERM}},
    {"the guard page", &Launch::no_guard_page, {EACCES}},
};

class RefusedStartOf : public testing::TestWithParam<RefusedStart> {};

// Where the system refuses what the count runs on, the program says so in one line with the
// C library's own text for the error, and prints no answer. The text is checked word for word
// where the program has the tests' C library.
TEST_P(RefusedStartOf, TheCountIsRefusedWithItsReason) {
  SKIP_WITHOUT(Feature::SeccompFilter);
  const RefusedStart &row = GetParam();
  Launch launch;
  launch.*row.refuse = true;
  const Outcome r = run_chaincount("1 0\n" + PLAIN, launch);
  EXPECT_EQ(r.status, 1) << "signal " << r.signal;
  EXPECT_EQ(r.out, "");
  const std::string form = "chaincount: cannot start the count: ";
  ASSERT_EQ(r.err.substr(0, form.size()), form) << r.err;
  const std::string reason = r.err.substr(form.size());
  if (program_has_another_c_library()) {
    // That library words the reason its own way: one line of it.
    EXPECT_GT(reason.size(), 1u);
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
  } else {
    bool one_of_them = false;
    for (int error : row.errors)
      one_of_them = one_of_them || reason == std::strerror(error) + std::string("\n");
    EXPECT_TRUE(one_of_them) << reason;
  }
  // The command line needs no thread.
  launch.args = {"--version"};
  EXPECT_EQ(run_chaincount("", launch).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedStartOf, testing::ValuesIn(REFUSED_STARTS),
                         case_name<RefusedStart>);

// The smallest stack limit, in KiB, at which the system starts every build here with an empty
// environment in 100 runs of 100 (bench/MEASUREMENTS.md, as bench/start_limits.py measures it),
// and 2 KiB more, so that a row does not stand on the system's own edge. Below that limit the
// program cannot be started: the loader runs out of stack before any code of the program runs,
// and in the sanitizer builds so can the sanitizers' runtime, in its start-up or in its own part
// of starting the count's thread.
constexpr long START_KIB = 18;
constexpr long UNLIMITED = -1;
// An environment of 10 KB: one variable besides the sanitizers' options.
const std::string TEN_KB_VARIABLE = "FILLER=" + std::string(10000 - 8, 'x');

struct Limit {
  const char *name;
  long soft_kib, hard_kib;  // UNLIMITED for none
  bool ten_kb_too;          // run with the 10 KB environment as well as the empty one
};

void PrintTo(const Limit &limit, std::ostream *os) {
  *os << limit.name;
}

// Once the system has started the program, no stack limit stops the count: every row answers
// the deepest chain and one cube right, with nothing on standard error, run after run.
class StackLimit : public testing::TestWithParam<Limit> {};

TEST_P(StackLimit, AnswersRightEveryRun) {
  SKIP_WITHOUT(Feature::StackLimit);
  const Limit &limit = GetParam();
  struct rlimit now = {};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &now), 0);
  if ((limit.soft_kib == UNLIMITED || limit.hard_kib == UNLIMITED) &&
      now.rlim_max != RLIM_INFINITY && geteuid() != 0)
    GTEST_SKIP() << "the hard stack limit here is finite, and only root may lift it";
  const struct {
    const char *what;
    std::string input, answer;
  } inputs[] = {
      {"one cube", "1 0\n" + PLAIN, "6\n"},
      {"1099 cubes", input_text(deepest_rows(), 0),
       std::to_string(table_total(deepest_rows(), 0)) + "\n"},
  };
  for (bool ten_kb : {false, true}) {
    if (ten_kb && !limit.ten_kb_too) continue;
    for (const auto &in : inputs) {
      Launch launch;
      launch.empty_environment = true;
      if (ten_kb) launch.environment = {TEN_KB_VARIABLE};
      launch.stack_soft_kib = limit.soft_kib;
      launch.stack_hard_kib = limit.hard_kib;
      const std::string where = std::string(in.what) + (ten_kb ? ", 10 KB environment" : "");
      for (int run = 0; run < 3; ++run) {
        const Outcome r = run_chaincount(in.input, launch);
        ASSERT_EQ(r.status, 0) << where << ", run " << run << ": signal " << r.signal << ", "
                               << r.err;
        ASSERT_EQ(r.out, in.answer) << where;
        ASSERT_EQ(r.err, "") << where;
      }
    }
  }
}

const Limit LIMITS[] = {
    {"the smallest that starts", START_KIB, START_KIB, false},
    {"24 KiB", 24, 24, false},
    {"a soft 24 KiB under no hard limit", 24, UNLIMITED, false},
    {"48 KiB", 48, 48, true},
    {"1 MiB", 1024, 1024, true},
    {"8 MiB", 8192, 8192, true},
    {"no limit", UNLIMITED, UNLIMITED, true},
};

INSTANTIATE_TEST_SUITE_P(KiB, StackLimit, testing::ValuesIn(LIMITS), case_name<Limit>);

}  // namespace
