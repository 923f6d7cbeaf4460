// chaincount: reads n, m and n cubes from standard input and prints the number of keep-or-flip
// walks, summed over the six start labels, that return to their start with at least m flips.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chaincount.h"

namespace {

const char kUsage[] =
    "Usage: chaincount < FILE\n"
    "Counts, for each start label 1..6, the walks of a label along a chain of cubes that keep\n"
    "or flip it to the opposite face on each cube and return to it after at least m flips,\n"
    "and prints the sum of the six counts, each taken modulo 1000000007.\n"
    "\n"
    "Input, on standard input: whole numbers separated by any white space.\n"
    "  n m           the number of cubes (1..1099) and the flip threshold (32-bit signed)\n"
    "  6 labels      for each cube in order: 1..6 once each; the 1st and 6th, 2nd and 4th,\n"
    "                3rd and 5th values lie on opposite faces\n"
    "\n"
    "Options:\n"
    "  -h, --help    print this help and exit\n"
    "      --version print the version and exit\n"
    "\n"
    "Exit status: 0 the answer was printed; 1 the input was refused or could not be read,\n"
    "or the output could not be written; 2 the command line was wrong.\n";

// What the command line asks for.
enum Command { COUNT, HELP, VERSION, USAGE_ERROR };

constexpr std::size_t SHOWN_ARGUMENT = 64;  // characters of an argument quoted in a message

// Writes a quote of argument `arg` into out[0..size): its first SHOWN_ARGUMENT characters, and
// "..." after the quote if it is longer. Pre: size >= 4 * SHOWN_ARGUMENT + 6. Cost: O(length).
void quote_argument(const char *arg, char *out, std::size_t size) {
  const std::size_t length = std::strlen(arg);
  const std::size_t len = quote(arg, length < SHOWN_ARGUMENT ? length : SHOWN_ARGUMENT, out, size);
  if (length > SHOWN_ARGUMENT) std::snprintf(out + len, size - len, "...");
}

// Reads the arguments. None asks for the count, and so does a lone "--" (the end of options,
// after which every argument is an operand); a lone -h or --help asks for the usage text, a
// lone --version for the version. Anything else is a usage error: an operand (the input is
// never a file named here), an unknown option, or two options together. For a usage error, the
// reason, naming the argument, goes into why[0..size). Cost: O(total length of the arguments).
Command read_arguments(int argc, char **argv, char *why, std::size_t size) {
  Command command = COUNT;
  const char *option = nullptr;  // the option that chose the command
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (!options_end && std::strcmp(arg, "--") == 0) {
      options_end = true;
      continue;
    }
    const bool help = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
    const bool known = !options_end && (help || std::strcmp(arg, "--version") == 0);
    if (known && option == nullptr) {
      option = arg;
      command = help ? HELP : VERSION;
      continue;
    }
    // `arg` is refused.
    char quoted[4 * SHOWN_ARGUMENT + 8];
    quote_argument(arg, quoted, sizeof quoted);
    if (known)
      std::snprintf(why, size, "%s cannot be combined with '%s'", quoted, option);
    else if (!options_end && arg[0] == '-' && arg[1] != '\0')
      std::snprintf(why, size, "unknown option %s", quoted);
    else
      std::snprintf(why, size,
                    "unexpected operand %s: the input is read from standard input "
                    "(chaincount < FILE)",
                    quoted);
    return USAGE_ERROR;
  }
  return command;
}

// Flushes standard output. If anything written to it was lost, says so on standard error,
// naming `what` was written, and returns false. Cost: one flush.
bool flush_output(const char *what) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "chaincount: cannot write the %s: %s\n", what,
               errno ? std::strerror(errno) : "write error");
  return false;
}

}  // namespace

// Reads the input, counts the walks for start labels 1..6 and prints the sum of the six counts.
// Exit status 0 on success; 1, with one line on standard error and nothing on standard output,
// when the input is refused or the output cannot be written; 2 for a wrong command line, which
// is refused before any input is read.
int main(int argc, char **argv) {
  char why[512];
  switch (read_arguments(argc, argv, why, sizeof why)) {
    case USAGE_ERROR:
      std::fprintf(stderr, "chaincount: %s\nTry 'chaincount --help'.\n", why);
      return 2;
    case HELP:
      std::fputs(kUsage, stdout);
      return flush_output("usage text") ? 0 : 1;
    case VERSION:
      std::printf("chaincount %s\n", CHAINCOUNT_VERSION);
      return flush_output("version") ? 0 : 1;
    case COUNT:
      break;
  }
  if (!read_input(stdin, why, sizeof why)) {
    std::fprintf(stderr, "chaincount: %s\n", why);
    return 1;
  }
  advise_pages();
  long long total = 0;  // the plain sum of six residues, up to 6 * (MOD - 1)
  for (int s = 1; s <= 6; ++s) total += f(s, s, 1, 0);
  std::printf("%lld\n", total);
  return flush_output("answer") ? 0 : 1;
}
