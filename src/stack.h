// The stack that counting a chain takes, and what to do about the stack limits before counting:
// nothing, raise the soft limit, or refuse the input. Covered by tests/stack_test.cpp (the
// decision, and the program under stack limits).
#pragma once

#include <cstddef>

#include "text.h"

// The most stack, in bytes, that the count of a chain of `cubes` cubes and the calls around it
// (advising the pages, printing the answer) take below the frame that asks: a measured bound per
// level of the recursion and a measured reserve, each with a margin.
// Pre: 1 <= cubes.
std::size_t count_stack_bytes(int cubes);

// What a stack limit asks for before counting.
enum StackDecision { STACK_FITS, STACK_RAISE_SOFT, STACK_REFUSE };

// The decision for a count that needs `need` bytes of stack under the soft and hard limits
// (RLIM_INFINITY for none): it fits under the soft one; or the hard one allows raising the soft
// one to `need`; or it is refused.
StackDecision decide_stack(unsigned long long need, unsigned long long soft,
                           unsigned long long hard);

// Makes sure that the stack can hold the count of the `cubes` cubes read, for a process whose
// arguments are `argv`. The need is the stack in use above the caller, with the random gap that
// the kernel leaves below the argument strings counted at its largest (so that it depends only
// on the arguments, the environment and the program, never on the run), plus
// count_stack_bytes(cubes). Raises the soft limit where that is enough; otherwise writes into
// *why why not, naming the KiB needed and the hard limit, and returns false. If the limits
// cannot be read, nothing is known and nothing is done. Cost: O(length of the arguments and
// environment), and two system calls.
bool make_room_for_count(char **argv, int cubes, Message *why);
