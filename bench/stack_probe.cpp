// stack_probe < INPUT: counts the chain of INPUT as the program does after its stack check, with
// the program's own print_answer (the page advice, the count, the answer printed), without the
// check, and measures the stack that this took below main's frame, by painting the stack first
// and finding the deepest byte that is no longer paint. Prints, on standard error, one line:
//   "used BYTES cubes N per_cube PER_CUBE reserve RESERVE build KIND compiler TEXT"
// where PER_CUBE, RESERVE and KIND are the program's own figures for this build, from
// stack_figures(). The answer goes to standard output as the program prints it.
// bench/stack_figures.py runs it.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chaincount.h"
#include "input.h"
#include "output.h"
#include "platform.h"
#include "stack.h"
#include "text.h"

namespace {

constexpr std::size_t SPAN = std::size_t{4} << 20;  // bytes painted: more than any count takes
constexpr unsigned char PAINT = 0xa5;

std::uintptr_t painted_low = 0;  // the address of the lowest byte painted

// Paints SPAN bytes of the stack below the caller's frame.
__attribute__((noinline)) void paint_stack() {
  volatile unsigned char area[SPAN];
  for (std::size_t i = 0; i < SPAN; ++i) area[i] = PAINT;
  painted_low = reinterpret_cast<std::uintptr_t>(&area[0]);
}

// The bytes from the deepest byte that is no longer paint up to `top`.
__attribute__((noinline)) std::size_t used_below(std::uintptr_t top) {
  // Reads the stack below the live frames, which the painting mapped and the count reused.
  const auto *p = reinterpret_cast<const volatile unsigned char *>(painted_low);  // NOLINT
  while (reinterpret_cast<std::uintptr_t>(p) < top && *p == PAINT) ++p;
  return top - reinterpret_cast<std::uintptr_t>(p);
}

}  // namespace

int main() {
  char why_text[512];
  Message why = start_message(why_text, sizeof why_text);
  if (!read_input(stdin, &why)) {
    std::fprintf(stderr, "stack_probe: %s\n", why_text);
    return 1;
  }
  const PageSizes pages = system_page_sizes();
  const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  paint_stack();
  if (!print_answer(pages)) return 1;
  const std::size_t used = used_below(top);
  const StackFigures figures = stack_figures();
  std::fprintf(stderr, "used %zu cubes %d per_cube %zu reserve %zu build %s compiler %s\n", used, n,
               figures.per_cube, figures.reserve, figures.build, __VERSION__);
  return 0;
}
