// The stack that counting a chain takes, and what to do about the stack limits before counting:
// nothing, raise the soft limit, or refuse the input. Covered by tests/stack_test.cpp (the need
// on made-up stack layouts, the decision, the messages, and the program under stack limits).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "text.h"

// What the frames of this build take: a bound on one level of the recursion and a reserve for
// the calls around the count (advising the pages, printing the answer), each measured with a
// margin for the kind of build that the compiler's own macros name (make stack-figures measures
// both again, and fails where one is short). An unoptimised build keeps every local in its
// frame, and AddressSanitizer puts a guard zone around each local whose address is taken.
struct StackFigures {
  std::size_t per_cube;  // bytes of one level of the recursion
  std::size_t reserve;   // bytes of the calls around the count
  const char *build;     // the kind of build the figures are for
};
StackFigures stack_figures();

// The most stack, in bytes, that the count of a chain of `cubes` cubes and the calls around it
// take below the frame that asks: stack_figures() for `cubes` levels. Pre: 1 <= cubes.
std::size_t count_stack_bytes(int cubes);

// The initial stack of the main thread, by address, from the top down: 8 bytes, the program's
// file name and the environment and argument strings, a gap of random size, the platform name
// and the random bytes of the auxiliary vector, the vectors, and the frames down to the one that
// asks.
struct StackLayout {
  std::uintptr_t frame;      // the frame that asks: the lowest address counted
  std::uintptr_t strings;    // the lowest start of the strings
  std::uintptr_t top;        // the highest end of the strings, or the frame if that is higher
  std::uintptr_t below_gap;  // where the gap ends below the strings: the end of the platform
                             // name or else of the random bytes; 0 where neither is known
};

// The layout of a stack whose argument and environment strings are `argv` and `env` (each
// ending with a null pointer; `env` may be null) and whose start data is `start`, seen from the
// frame at `frame`. Cost: O(length of the strings).
StackLayout stack_layout(char **argv, char **env, const StartData &start, std::uintptr_t frame);

// Bytes of the stack in use above the frame of `layout`, with the random gap below the strings
// counted at `largest_gap` bytes whatever its size in this run, so that the figure depends only
// on the strings and the program. Where the gap's lower end is not known, or not between the
// frame and the strings, the gap is counted both as found and at its largest. Cost: O(1).
std::size_t stack_in_use(const StackLayout &layout, std::size_t largest_gap);

// What the stack in use is taken to be where the system gives no start data: the argument and
// environment strings and their pointers, plus STACK_ALLOWANCE for the rest. Cost: O(length of
// the strings).
constexpr std::size_t STACK_ALLOWANCE = std::size_t{64} << 10;  // a random gap of up to a 64 KiB
// page, the system's own start-up data (such as the program's path) and the frames down to main
std::size_t estimated_stack_in_use(char **argv, char **env);

// What a stack limit asks for before counting.
enum StackDecision { STACK_FITS, STACK_RAISE_SOFT, STACK_REFUSE };

// The decision for a count that needs `need` bytes of stack under the soft and hard limits
// (RLIM_INFINITY for none): it fits under the soft one; or the hard one allows raising the soft
// one to `need`; or it is refused.
StackDecision decide_stack(unsigned long long need, unsigned long long soft,
                           unsigned long long hard);

// Appends the refusal of a count of `cubes` cubes that needs `need` bytes of stack under a hard
// limit of `hard` bytes: "counting 1099 cubes needs K KiB of stack, but the stack limit is
// H KiB (ulimit -s)". The need is rounded up to whole KiB, the limit down.
void add_stack_refusal(Message *why, int cubes, unsigned long long need, unsigned long long hard);

// Appends the failure to raise the soft limit to `need` bytes for `cubes` cubes, with the
// system's reason `reason`: "cannot raise the stack limit to the K KiB that 1 cube needs: ...".
void add_raise_failure(Message *why, int cubes, unsigned long long need, const char *reason);

// Makes sure that the stack can hold the count of the `cubes` cubes read, for a process whose
// arguments are `argv` on a system whose small page is `page_bytes`. The need is the stack in
// use above the caller (stack_in_use with this architecture's largest gap where the system gives
// its start data, estimated_stack_in_use elsewhere), plus count_stack_bytes(cubes),
// so it depends only on the arguments, the environment and the program, never on the run.
// Raises the soft limit where that is enough; otherwise writes into *why why not, and returns
// false. If the limits cannot be read, nothing is known and nothing is done. Cost: O(length of
// the arguments and environment), and two system calls.
bool make_room_for_count(char **argv, int cubes, std::size_t page_bytes, Message *why);
