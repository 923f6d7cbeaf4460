// chaincount: reads n, m and n cubes from standard input and prints the number of keep-or-flip
// walks, summed over the six start labels, that return to their start with at least m flips.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chaincount.h"

// Reads the input, counts the walks for start labels 1..6 and prints the sum of the six counts.
// Exit status 0 on success; 1, with one line on standard error and nothing on standard output,
// when the input is refused or the answer cannot be written.
int main() {
  char why[256];
  if (!read_input(stdin, why, sizeof why)) {
    std::fprintf(stderr, "chaincount: %s\n", why);
    return 1;
  }
  long long total = 0;  // the plain sum of six residues, up to 6 * (MOD - 1)
  for (int s = 1; s <= 6; ++s) total += f(s, s, 1, 0);
  errno = 0;
  if (std::printf("%lld\n", total) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "chaincount: cannot write the answer: %s\n",
                 errno ? std::strerror(errno) : "write error");
    return 1;
  }
  return 0;
}
