// Runs the real chaincount executable as a separate process, as a user would.
#pragma once

#include <string>
#include <vector>

struct Outcome {
  int status = -1;  // exit status, or -1 if the process did not exit normally
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Where the program's standard output goes.
enum class Sink { Capture, FullDevice, Closed };

// How the program's process is set up, apart from its input.
struct Launch {
  Sink sink = Sink::Capture;
  std::vector<std::string> args;  // command-line arguments
  bool no_huge_pages = false;     // transparent huge pages turned off for the process
  bool no_prefault = false;       // madvise(MADV_POPULATE_WRITE) fails, as on kernels before 5.14
  bool unbuffered = false;        // standard output unbuffered (through stdbuf -o0)
  long stack_soft_kib = 0;        // the stack limits set before it starts; 0 leaves one as it is
  long stack_hard_kib = 0;
};

// Runs chaincount with `input` on standard input. Cost: one process.
Outcome run_chaincount(const std::string &input, Sink sink = Sink::Capture);

// Runs chaincount with `input` on standard input, launched as `launch` says. Cost: one process.
Outcome run_chaincount_as(const std::string &input, const Launch &launch);

// Runs chaincount with the command-line arguments `args`, and with `input` on standard input or,
// if `input` is null, with standard input closed (so that any read of it fails). Cost: one
// process.
Outcome run_chaincount_with(const std::vector<std::string> &args, const char *input,
                            Sink sink = Sink::Capture);

// Runs chaincount with standard input opened from `path` (a directory, say), or closed if
// `path` is empty. Cost: one process.
Outcome run_chaincount_on(const std::string &path);

// Runs chaincount with `input` written into a pipe on its standard input that stays open, as
// when the writer has more to send or is slow to close. Returns whether the program exited
// within `seconds`; if not, it is killed. Cost: one process.
bool run_chaincount_on_open_pipe(const std::string &input, int seconds, Outcome *outcome);
