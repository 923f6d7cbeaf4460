// The stack needed by the count and the decision on the stack limits (see stack.h).
#include "stack.h"

#include <sys/auxv.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

extern char **environ;  // the environment strings, which the system puts at the top of the stack

// Both figures are measured bounds with a margin (README, "Memory and speed").
std::size_t count_stack_bytes(int cubes) {
  constexpr std::size_t PER_CUBE = 256;      // one level of the recursion
  constexpr std::size_t RESERVE = 8u << 10;  // the calls around the count
  return RESERVE + PER_CUBE * static_cast<std::size_t>(cubes);
}

StackDecision decide_stack(unsigned long long need, unsigned long long soft,
                           unsigned long long hard) {
  if (soft == RLIM_INFINITY || soft >= need) return STACK_FITS;
  if (hard == RLIM_INFINITY || hard >= need) return STACK_RAISE_SOFT;
  return STACK_REFUSE;
}

namespace {

// The largest gap that Linux leaves between the argument strings and the rest of the initial
// stack when it randomises the stack (arch_align_stack: under 8 KiB, then a 16-byte alignment).
constexpr std::uintptr_t LARGEST_GAP = (8u << 10) + 16;

std::uintptr_t address(const void *at) {
  return reinterpret_cast<std::uintptr_t>(at);
}

// The text at the address that the auxiliary vector gives for `type`, or null if it gives none.
const char *auxiliary_text(unsigned long type) {
  // getauxval returns every entry as an integer, addresses included.
  return reinterpret_cast<const char *>(getauxval(type));  // NOLINT(performance-no-int-to-ptr)
}

// Bytes of the main thread's stack in use above the caller's frame, with the random gap below
// the strings taken at its largest. From the top: 8 bytes, the program's file name and the
// environment and argument strings (argv[0] lowest), the gap, then the platform name and the
// random bytes of the auxiliary vector, the vectors and the frames down to the caller. The end
// of the platform name (or of the random bytes) is where the gap ends; where neither is given,
// the gap is counted both as found and at its largest.
std::size_t stack_in_use(char **argv) {
  const std::uintptr_t here = address(__builtin_frame_address(0));
  std::uintptr_t top = here, strings = UINTPTR_MAX;  // the highest end, the lowest start
  auto reach = [&](const char *text) {
    const std::uintptr_t end = address(text) + std::strlen(text) + 1;
    if (end > top) top = end;
    if (address(text) < strings) strings = address(text);
  };
  for (char **arg = argv; *arg != nullptr; ++arg) reach(*arg);
  for (char **var = environ; var != nullptr && *var != nullptr; ++var) reach(*var);
  if (const char *name = auxiliary_text(AT_EXECFN)) reach(name);
  if (strings > top) strings = top;  // no strings at all
  std::uintptr_t below_gap = strings;
  if (const char *platform = auxiliary_text(AT_PLATFORM))
    below_gap = address(platform) + std::strlen(platform) + 1;
  else if (const char *random = auxiliary_text(AT_RANDOM))
    below_gap = address(random) + 16;
  if (below_gap > strings || below_gap < here) below_gap = strings;  // not where it should be
  return (top + 8 - strings) + LARGEST_GAP + (below_gap - here);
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

bool make_room_for_count(char **argv, int cubes, Message *why) {
  const rlim_t need = stack_in_use(argv) + count_stack_bytes(cubes);
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
  switch (decide_stack(need, limit.rlim_cur, limit.rlim_max)) {
    case STACK_FITS:
      return true;
    case STACK_RAISE_SOFT:
      limit.rlim_cur = need;
      if (setrlimit(RLIMIT_STACK, &limit) == 0) return true;
      add_text(why, "cannot raise the stack limit to the ");
      add_number(why, static_cast<long long>(kib(need)));
      add_text(why, " KiB that ");
      add_cubes(why, cubes);
      add_text(why, cubes == 1 ? " needs: " : " need: ");
      add_text(why, std::strerror(errno));
      return false;
    case STACK_REFUSE:
      break;
  }
  add_text(why, "counting ");
  add_cubes(why, cubes);
  add_text(why, " needs ");
  add_number(why, static_cast<long long>(kib(need)));
  add_text(why, " KiB of stack, but the stack limit is ");
  add_number(why, static_cast<long long>(limit.rlim_max / 1024));
  add_text(why, " KiB (ulimit -s)");
  return false;
}
