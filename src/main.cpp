// chaincount: reads n, m and n cubes from standard input and prints the number of keep-or-flip
// walks, summed over the six start labels, that return to their start with at least m flips.
#include <sys/auxv.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chaincount.h"

extern char **environ;  // the environment strings, which the system puts at the top of the stack

namespace {

const char kUsage[] =
    "Usage: chaincount < FILE\n"
    "Counts, for each start label 1..6, the walks of a label along a chain of cubes\n"
    "that keep or flip it to the opposite face on each cube and return to it after\n"
    "at least m flips, and prints the sum of the six counts, each modulo 1000000007.\n"
    "\n"
    "Input, on standard input: whole numbers separated by any white space.\n"
    "  n m         the number of cubes (1..1099), the flip threshold (32-bit signed)\n"
    "  6 labels    per cube, in order: 1..6 once each; the 1st and 6th, 2nd and 4th,\n"
    "              3rd and 5th values lie on opposite faces\n"
    "\n"
    "Options:\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "  --          the end of options: alone it changes nothing, and every argument\n"
    "              after it is an operand\n"
    "\n"
    "Exit status: 0 the answer was printed; 1 the input was refused or could not\n"
    "be read, or the output could not be written; 2 the command line was wrong.\n";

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
    const bool again = known && help == (command == HELP);
    if (again && std::strcmp(arg, option) == 0)
      std::snprintf(why, size, "%s is given twice", quoted);
    else if (again)
      std::snprintf(why, size, "%s is given twice (also as '%s')", quoted, option);
    else if (known)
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

// Writes `text` to standard output and flushes it. If any of it was lost, says so on standard
// error with the reason of whichever call failed, naming `what` was written, and returns false.
// Cost: one write.
bool write_output(const char *text, const char *what) {
  errno = 0;
  // A failed fputs (unbuffered output) is not followed by a flush, which could change errno.
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
    return true;
  std::fprintf(stderr, "chaincount: cannot write the %s: %s\n", what,
               errno ? std::strerror(errno) : "write error");
  return false;
}

// Bytes of the main thread's stack in use at the caller: from the top of the stack down to this
// function's frame. The system puts the argument and environment strings and the program's file
// name at the top, with 8 bytes above them; the highest of their ends gives the top. Cost:
// O(length of the arguments and environment).
std::size_t stack_in_use(char **argv) {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t top = here;
  auto reach = [&top](const char *text) {
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(text) + std::strlen(text) + 1;
    if (end > top) top = end;
  };
  for (char **arg = argv; *arg != nullptr; ++arg) reach(*arg);
  for (char **var = environ; var != nullptr && *var != nullptr; ++var) reach(*var);
  if (const unsigned long name = getauxval(AT_EXECFN)) reach(reinterpret_cast<const char *>(name));
  return top + 8 - here;
}

// KiB in `bytes`, rounded up. Cost: O(1).
unsigned long long kib(unsigned long long bytes) {
  return (bytes + 1023) / 1024;
}

// Makes sure that the stack can hold the count of the n cubes read. Where the soft limit is too
// small and the hard limit allows, raises the soft limit: the main thread's stack grows on demand
// up to the current soft limit, so that is enough. Where the hard limit is too small, writes why
// into why[0..size), naming the stack needed and the limit, and returns false. If the limit
// cannot be read, nothing is known and nothing is done. Pre: n read. Cost: two system calls.
bool make_room_for_count(char **argv, char *why, std::size_t size) {
  const rlim_t need = stack_in_use(argv) + count_stack_bytes(n);
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= need) return true;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need) {
    limit.rlim_cur = need;
    if (setrlimit(RLIMIT_STACK, &limit) == 0) return true;
    std::snprintf(why, size, "cannot raise the stack limit to the %llu KiB that %d cubes need: %s",
                  kib(need), n, std::strerror(errno));
    return false;
  }
  std::snprintf(why, size,
                "counting %d cubes needs %llu KiB of stack, but the stack limit is %llu KiB "
                "(ulimit -s)",
                n, kib(need), static_cast<unsigned long long>(limit.rlim_max) / 1024);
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
      return write_output(kUsage, "usage text") ? 0 : 1;
    case VERSION:
      return write_output("chaincount " CHAINCOUNT_VERSION "\n", "version") ? 0 : 1;
    case COUNT:
      break;
  }
  if (!read_input(stdin, why, sizeof why) || !make_room_for_count(argv, why, sizeof why)) {
    std::fprintf(stderr, "chaincount: %s\n", why);
    return 1;
  }
  advise_pages();
  long long total = 0;  // the plain sum of six residues, up to 6 * (MOD - 1)
  for (int s = 1; s <= 6; ++s) total += f(s, s, 1, 0);
  char answer[32];
  std::snprintf(answer, sizeof answer, "%lld\n", total);
  return write_output(answer, "answer") ? 0 : 1;
}
