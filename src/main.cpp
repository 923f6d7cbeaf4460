// chaincount: reads n, m and n cubes from standard input and prints the number of keep-or-flip
// walks, summed over the six start labels, that return to their start with at least m flips.
// This file holds the command line and the order of the steps: the count's work runs on a stack
// of its own (stack.h). Covered by the worked inputs, command-line and output tests of
// tests/main_test.cpp, and by the stack tests of tests/stack_test.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "count.h"
#include "input.h"
#include "output.h"
#include "platform.h"
#include "stack.h"
#include "text.h"
#include "version.h"

namespace {

const char USAGE[] =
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
    "be read, the output could not be written, or the system refused the count's\n"
    "thread; 2 the command line was wrong.\n";

// What the command line asks for.
enum Command { COUNT, HELP, VERSION, USAGE_ERROR };

constexpr std::size_t SHOWN_ARGUMENT = 64;  // characters of an argument quoted in a message
constexpr char OPERAND_NOTE[] = ": the input is read from standard input (chaincount < FILE)";
constexpr char TRY_HELP[] = "\nTry 'chaincount --help'.";  // the line after a usage error
constexpr char START_FAILURE[] = "cannot start the count: ";

// The longest line that main writes on standard error, after the prefix: a usage error (at
// most an operand quoted whole, its note and the line after it; two options together name only
// options, which are shorter), the reader's refusal, or a start of the count refused.
constexpr std::size_t LONGEST_USAGE_ERROR = sizeof "unexpected operand " - 1 +
                                            longest_quote(SHOWN_ARGUMENT) + 3 +
                                            sizeof OPERAND_NOTE - 1 + sizeof TRY_HELP - 1;
constexpr std::size_t LONGEST_START_FAILURE = sizeof START_FAILURE - 1 + LONGEST_REASON;
// The one buffer of main's line on standard error.
constexpr std::size_t MESSAGE_BYTES =
    error_line_bytes(std::max({LONGEST_USAGE_ERROR, LONGEST_REFUSAL, LONGEST_START_FAILURE}));

// Appends a quote of argument `arg`: its first SHOWN_ARGUMENT characters, and "..." after the
// quote if it is longer.
void add_argument(Message *why, const char *arg) {
  const std::size_t length = std::strlen(arg);
  add_quoted(why, arg, length < SHOWN_ARGUMENT ? length : SHOWN_ARGUMENT);
  if (length > SHOWN_ARGUMENT) add_text(why, "...");
}

// The long options, each of which may be abbreviated to any prefix longer than "--", as GNU
// programs accept: they share no prefix past it.
struct LongOption {
  const char *name;
  Command command;
};
const LongOption LONG_OPTIONS[] = {{"--help", HELP}, {"--version", VERSION}};

// The long option that `arg` names, whole or abbreviated, with or without an argument after
// '=' ("--vers=1" names --version), or null if it names none.
const LongOption *long_option(const char *arg) {
  const std::size_t length = std::strcspn(arg, "=");
  if (length <= 2) return nullptr;
  for (const LongOption &option : LONG_OPTIONS)
    if (std::strncmp(arg, option.name, length) == 0 && length <= std::strlen(option.name))
      return &option;
  return nullptr;
}

// The command that the option `arg` asks for: HELP for -h or --help, VERSION for --version
// (each long option abbreviated or not, an argument after it included), COUNT if it is neither.
Command option_command(const char *arg) {
  if (std::strcmp(arg, "-h") == 0) return HELP;
  const LongOption *option = long_option(arg);
  return option != nullptr ? option->command : COUNT;
}

// Appends why the option `arg`, which asks for `asked`, is refused after `option`, which chose
// `chosen`: the same command twice, or two commands together.
void add_second_option(Message *why, const char *arg, Command asked, const char *option,
                       Command chosen) {
  add_argument(why, arg);
  if (asked != chosen) {
    add_text(why, " cannot be combined with ");
    add_argument(why, option);
  } else if (std::strcmp(arg, option) == 0) {
    add_text(why, " is given twice");
  } else {
    add_text(why, " is given twice (also as ");
    add_argument(why, option);
    add_text(why, ")");
  }
}

// Appends why `arg`, which names no option, is refused: an unknown option, or, after the end of
// options or without a leading '-', an operand.
void add_not_an_option(Message *why, const char *arg, bool options_end) {
  if (!options_end && arg[0] == '-' && arg[1] != '\0') {
    add_text(why, "unknown option ");
    add_argument(why, arg);
    return;
  }
  add_text(why, "unexpected operand ");
  add_argument(why, arg);
  add_text(why, OPERAND_NOTE);
}

// Reads the arguments. None asks for the count, and so does a lone "--" (the end of options,
// after which every argument is an operand); a lone -h or --help asks for the usage text, a
// lone --version for the version. Anything else is a usage error: an operand (the input is
// never a file named here), an unknown option, an option given an argument, or two options
// together. For a usage error, the reason, naming the argument, goes into *why.
// Cost: O(total length of the arguments).
Command read_arguments(int argc, char **argv, Message *why) {
  Command command = COUNT;
  const char *option = nullptr;  // the option that chose the command
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (!options_end && std::strcmp(arg, "--") == 0) {
      options_end = true;
      continue;
    }
    const Command asked = options_end ? COUNT : option_command(arg);
    if (asked != COUNT && std::strchr(arg, '=') != nullptr) {  // only a long option has one
      add_text(why, "option '");
      add_text(why, long_option(arg)->name);
      add_text(why, "' doesn't allow an argument");
      return USAGE_ERROR;
    }
    if (asked != COUNT && option == nullptr) {
      option = arg;
      command = asked;
      continue;
    }
    if (asked != COUNT)
      add_second_option(why, arg, asked, option, command);
    else
      add_not_an_option(why, arg, options_end);
    return USAGE_ERROR;
  }
  return command;
}

// Advises the pages of the tables for the machine's page sizes `sizes`, counts the walks and
// writes the total and a line feed to standard output. Returns whether it was written.
// Pre: the input has been read. Cost: that of the count.
bool advise_count_and_print(const PageSizes &sizes) {
  advise_pages(sizes);
  char answer[LONGEST_NUMBER + 2];  // the total, its line feed and the NUL
  Message line = start_message(answer, sizeof answer);
  add_number(&line, total_count());
  add_text(&line, "\n");
  return write_output(answer, "answer");
}

// The work after the command line: the machine's page sizes, the line on standard error that a
// refusal is written into, and the exit status it gives.
struct Work {
  PageSizes sizes;
  Message *why;
  int status;
};

// Reads the input from standard input and answers it, or refuses it with one line on standard
// error; sets the work's exit status: 0 for an answer, 1 for a refusal or a failed write. It
// runs on the program's own stack (run_on_own_stack). Cost: that of the reading and the count.
void count_input(void *context) {
  Work &work = *static_cast<Work *>(context);
  if (!read_input(stdin, work.why)) {
    write_error(work.why);
    work.status = 1;
    return;
  }
  work.status = advise_count_and_print(work.sizes) ? 0 : 1;
}

}  // namespace

// Reads the input, counts the walks for start labels 1..6 and prints the sum of the six counts.
// Exit status 0 on success; 1, with one line on standard error and nothing on standard output,
// when the input is refused, the output cannot be written or the count's thread cannot be
// started; 2 for a wrong command line, which is refused before any input is read.
int main(int argc, char **argv) {
  use_bytes_on_standard_streams();
  static char message[MESSAGE_BYTES];
  Message why = start_error(message, sizeof message);
  switch (read_arguments(argc, argv, &why)) {
    case USAGE_ERROR:
      add_text(&why, TRY_HELP);
      write_error(&why);
      return 2;
    case HELP:
      return write_output(USAGE, "usage text") ? 0 : 1;
    case VERSION:
      return write_output("chaincount " CHAINCOUNT_VERSION "\n", "version") ? 0 : 1;
    case COUNT:
      break;
  }
  Work work{system_page_sizes(), &why, 1};
  const int error = run_on_own_stack(count_input, &work, WORK_STACK_BYTES, work.sizes.page);
  if (error == 0) return work.status;
  add_text(&why, START_FAILURE);
  add_reason(&why, error);
  write_error(&why);
  return 1;
}
