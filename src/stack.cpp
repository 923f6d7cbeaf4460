// The stack needed by the count and the decision on the stack limits (see stack.h).
#include "stack.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

extern char **environ;  // the environment strings, which the system puts at the top of the stack

// Both figures are measured bounds with a margin: make stack-figures (bench/stack_figures.py)
// measures them again on the machine at hand and fails if either is below what it finds.
std::size_t count_stack_bytes(int cubes) {
  constexpr std::size_t PER_CUBE = 256;      // one level of the recursion
  constexpr std::size_t RESERVE = 8u << 10;  // the calls around the count
  return RESERVE + PER_CUBE * static_cast<std::size_t>(cubes);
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

bool make_room_for_count(char **argv, int cubes, Message *why) {
  const std::uintptr_t frame = address(__builtin_frame_address(0));
  StartData start;
  const std::size_t in_use = read_start_data(&start)
                                 ? stack_in_use(stack_layout(argv, environ, start, frame),
                                                largest_stack_gap(system_page_sizes().page))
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
