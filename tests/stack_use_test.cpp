// What the work's stack holds (stack.h), and a stack that cannot be had, on every system: tests
// that run as a Windows program too, where the system maps the thread's stack. The tests of the
// mapping itself, the guard and the system's refusals need Linux (stack_test.cpp).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <limits>

#include "platform.h"
#include "stack.h"

namespace {

constexpr std::size_t FRAME_BYTES = 1024;

// Uses about `bytes` bytes of stack, in frames of FRAME_BYTES that the optimiser cannot merge or
// drop, and returns how many frames it used.
std::size_t use_stack(std::size_t bytes) {
  volatile char frame[FRAME_BYTES];
  frame[0] = 1;
  if (bytes <= FRAME_BYTES) return static_cast<std::size_t>(frame[0]);
  return use_stack(bytes - FRAME_BYTES) + static_cast<std::size_t>(frame[0]);
}

struct Use {
  std::size_t bytes;
  std::size_t frames;
};

void use(void *context) {
  Use &u = *static_cast<Use *>(context);
  u.frames = use_stack(u.bytes);
}

// The work may use most of the stack asked for: 3 MiB of frames on the program's 8 MiB, which is
// more than the 2 MiB that a thread gets where it is given no size (the program's own default on
// Windows), and leaves room for the larger frames of the sanitizers.
TEST(StackUse, TheWorkHasTheStackItAskedFor) {
  Use u{3 * (std::size_t{1} << 20), 0};
  ASSERT_EQ(run_on_own_stack(use, &u, WORK_STACK_BYTES, system_page_sizes().page), 0);
  EXPECT_EQ(u.frames, u.bytes / FRAME_BYTES);
}

void mark_ran(void *ran) {
  *static_cast<bool *>(ran) = true;
}

// A stack that no system gives, the most whole pages there are, is refused with the system's
// reason, and the work never runs. On Windows it is the size that the thread library cannot pass
// on (it takes 32 bits), which would otherwise be cut to a size that Windows gives.
TEST(StackUse, AStackThatCannotBeHadIsRefusedAndTheWorkNeverRuns) {
  const std::size_t page = system_page_sizes().page;
  const std::size_t most = std::numeric_limits<std::size_t>::max() / page * page;
  bool ran = false;
  EXPECT_NE(run_on_own_stack(mark_ran, &ran, most, page), 0);
  EXPECT_FALSE(ran);
}

// A stack of 3 GiB, above 31 bits and within 32, is one that the thread library can pass on, on
// every system: the refusal above is of sizes past 32 bits alone. The stack is given to the
// thread's attributes, and no thread is started on it, since Windows commits a thread's whole
// stack when it starts, and would charge 3 GiB to the commit limit.
TEST(StackUse, AStackOf3GiBIsTakenOnEverySystem) {
  if (sizeof(std::size_t) < 8) GTEST_SKIP() << "a 32-bit address space has no room for it";
  const std::size_t page = system_page_sizes().page;
  const std::size_t bytes = std::size_t{3} << 30;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ThreadStack stack{};
  EXPECT_EQ(map_thread_stack(&attributes, bytes, page, &stack), 0);
  unmap_thread_stack(stack);
  pthread_attr_destroy(&attributes);
}

}  // namespace
