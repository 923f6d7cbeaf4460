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

// Runs chaincount with `input` on standard input. Cost: one process.
Outcome run_chaincount(const std::string &input, Sink sink = Sink::Capture);

// Runs chaincount with the command-line arguments `args`, and with `input` on standard input or,
// if `input` is null, with standard input closed (so that any read of it fails). Cost: one
// process.
Outcome run_chaincount_with(const std::vector<std::string> &args, const char *input,
                            Sink sink = Sink::Capture);

// Runs chaincount with `input` on standard input and transparent huge pages turned off for its
// process (as on a system where they are not available). Cost: one process.
Outcome run_chaincount_without_huge_pages(const std::string &input);

// Runs chaincount with standard input opened from `path` (a directory, say), or closed if
// `path` is empty. Cost: one process.
Outcome run_chaincount_on(const std::string &path);
