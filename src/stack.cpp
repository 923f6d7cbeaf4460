// The stack needed by the count and the decision on the stack limits (see stack.h).
#include "stack.h"

#include <sys/resource.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <initializer_list>

extern char **environ;  // the environment strings, which the system puts at the top of the stack

// Whether this build has AddressSanitizer: GCC defines __SANITIZE_ADDRESS__, clang 14 says so
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CHAINCOUNT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHAINCOUNT_ASAN 1
#endif
#endif
#ifndef CHAINCOUNT_ASAN
#define CHAINCOUNT_ASAN 0
#endif

// Measured bounds with a margin, for each kind of build (make stack-figures measures them again
// on the machine at hand, and fails if one is below what it finds). Measured a level: optimised
// 80-160 B (clang and g++, x86-64, arm64, ppc64le), unoptimised 112-128 B, g++ with
// AddressSanitizer 144 B optimised, clang -O0 with AddressSanitizer 592 B.
StackFigures stack_figures() {
#if CHAINCOUNT_ASAN && !defined(__OPTIMIZE__)
  return StackFigures{1024, std::size_t{16} << 10, "unoptimised, AddressSanitizer"};
#elif CHAINCOUNT_ASAN
  return StackFigures{384, std::size_t{16} << 10, "optimised, AddressSanitizer"};
#elif !defined(__OPTIMIZE__)
  return StackFigures{256, std::size_t{8} << 10, "unoptimised"};
#else
  return StackFigures{256, std::size_t{8} << 10, "optimised"};
#endif
}

std::size_t count_stack_bytes(int cubes) {
  assert(cubes >= 1);
  const StackFigures figures = stack_figures();
  return figures.reserve + figures.per_cube * static_cast<std::size_t>(cubes);
}

namespace {

std::uintptr_t address(const void *at) {
  return reinterpret_cast<std::uintptr_t>(at);
}

// KiB in `bytes`, rounded up.
unsigned long long kib(unsigned long long bytes) {
  return (bytes + 1023) / 1024;
}

void add_cubes(Message *why, int cubes) {
  add_number(why, cubes);
  add_text(why, cubes == 1 ? " cube" : " cubes");
}

}  // namespace

StackLayout stack_layout(char **argv, char **env, const StartData &start, std::uintptr_t frame) {
  StackLayout layout{frame, UINTPTR_MAX, frame, 0};
  auto reach = [&](const char *text) {
    const std::uintptr_t end = address(text) + std::strlen(text) + 1;
    if (end > layout.top) layout.top = end;
    if (address(text) < layout.strings) layout.strings = address(text);
  };
  for (char **arg = argv; *arg != nullptr; ++arg) reach(*arg);
  for (char **var = env; var != nullptr && *var != nullptr; ++var) reach(*var);
  if (start.file_name != nullptr) reach(start.file_name);
  if (layout.strings > layout.top) layout.strings = layout.top;  // no strings at all
  if (start.platform != nullptr)
    layout.below_gap = address(start.platform) + std::strlen(start.platform) + 1;
  else if (start.random != nullptr)
    layout.below_gap = address(start.random) + 16;
  return layout;
}

std::size_t stack_in_use(const StackLayout &layout, std::size_t largest_gap) {
  std::uintptr_t below_gap = layout.below_gap;
  if (below_gap == 0 || below_gap > layout.strings || below_gap < layout.frame)
    below_gap = layout.strings;  // not known, or not where it should be
  return (layout.top + 8 - layout.strings) + largest_gap + (below_gap - layout.frame);
}

std::size_t estimated_stack_in_use(char **argv, char **env) {
  std::size_t bytes = STACK_ALLOWANCE;
  for (char **list : {argv, env}) {
    if (list == nullptr) continue;
    for (char **text = list; *text != nullptr; ++text)
      bytes += std::strlen(*text) + 1 + sizeof *text;
    bytes += sizeof *list;  // the null pointer that ends the list
  }
  return bytes;
}

StackDecision decide_stack(unsigned long long need, unsigned long long soft,
                           unsigned long long hard) {
  if (soft == RLIM_INFINITY || soft >= need) return STACK_FITS;
  if (hard == RLIM_INFINITY || hard >= need) return STACK_RAISE_SOFT;
  return STACK_REFUSE;
}

void add_stack_refusal(Message *why, int cubes, unsigned long long need, unsigned long long hard) {
  add_text(why, "counting ");
  add_cubes(why, cubes);
  add_text(why, " needs ");
  add_number(why, static_cast<long long>(kib(need)));
  add_text(why, " KiB of stack, but the stack limit is ");
  add_number(why, static_cast<long long>(hard / 1024));
  add_text(why, " KiB (ulimit -s)");
}

void add_raise_failure(Message *why, int cubes, unsigned long long need, const char *reason) {
  add_text(why, "cannot raise the stack limit to the ");
  add_number(why, static_cast<long long>(kib(need)));
  add_text(why, " KiB that ");
  add_cubes(why, cubes);
  add_text(why, cubes == 1 ? " needs: " : " need: ");
  add_text(why, reason);
}

bool make_room_for_count(char **argv, int cubes, std::size_t page_bytes, Message *why) {
  const std::uintptr_t frame = address(__builtin_frame_address(0));
  StartData start;
  const std::size_t in_use = read_start_data(&start)
                                 ? stack_in_use(stack_layout(argv, environ, start, frame),
                                                largest_stack_gap(this_architecture(), page_bytes))
                                 : estimated_stack_in_use(argv, environ);
  const rlim_t need = in_use + count_stack_bytes(cubes);
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
  switch (decide_stack(need, limit.rlim_cur, limit.rlim_max)) {
    case STACK_FITS:
      return true;
    case STACK_RAISE_SOFT:
      limit.rlim_cur = need;
      if (setrlimit(RLIMIT_STACK, &limit) == 0) return true;
      add_raise_failure(why, cubes, need, std::strerror(errno));
      return false;
    case STACK_REFUSE:
      break;
  }
  add_stack_refusal(why, cubes, need, limit.rlim_max);
  return false;
}
