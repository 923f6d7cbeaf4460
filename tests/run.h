// Runs the real chaincount executable as a separate process, as a user would. Standard input,
// output and error are anonymous files (or a pipe; see system.h), so a run leaves no file behind
// however it ends. A launch that asks for a feature the system lacks (system.h) fails with
// status 126: the tests that ask for one skip first where it is missing.
#pragma once

#include <string>
#include <vector>

struct Outcome {
  int status = -1;         // exit status, or -1 if the process did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // it was still running at the launch's deadline, and was killed
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
  // With Launch::errors_as_records: each write to standard error, in order (err holds them
  // joined).
  std::vector<std::string> err_records;
};

// Where the program's standard output goes: captured, a device that is always full, closed, or
// a file whose every write returns 0 (WritesNothing, Feature::ZeroWrite).
enum class Sink { Capture, FullDevice, Closed, WritesNothing };

// Where the program's standard input comes from: the input text given to run_chaincount;
// nothing (closed); the file `path`; or a pipe that holds the input text and stays open, as when
// the writer has more to send or is slow to close.
enum class Source { Text, Closed, Path, OpenPipe };

// How the program's process is set up.
struct Launch {
  std::vector<std::string> args;  // command-line arguments
  Source source = Source::Text;
  std::string path;  // for Source::Path: a file (a directory, say) opened for reading
  Sink sink = Sink::Capture;
  bool no_huge_pages = false;      // transparent huge pages turned off for the process
  bool no_prefault = false;        // madvise(MADV_POPULATE_WRITE) fails, as on kernels before 5.14
  bool no_threads = false;         // starting a thread fails with EPERM
  bool no_stack_mapping = false;   // mapping memory as a stack (MAP_STACK) fails with ENOMEM
  bool no_guard_page = false;      // making one page PROT_NONE fails with EACCES
  bool unbuffered = false;         // standard output unbuffered (through stdbuf -o0)
  bool errors_as_records = false;  // standard error a socket that keeps each write as one
                                   // record (Feature::RecordSocket)
  bool empty_environment = false;  // none but the sanitizers' options, which other builds ignore
  std::vector<std::string> environment;  // NAME=VALUE strings added to the environment
  // The stack limits set before it starts, in KiB; 0 leaves one as it is (but a hard limit below
  // the soft one lowers both), and -1 is no limit.
  long stack_soft_kib = 0;
  long stack_hard_kib = 0;
  int deadline_seconds = 0;  // for Source::OpenPipe: killed if still running after this long
};

// The program under test: the one named by the environment variable CHAINCOUNT_PROGRAM, or else
// the one this build made. It is started through the launcher that CHAINCOUNT_LAUNCHER names,
// if set (a command and its arguments, split at blanks: wine for a Windows program).
const char *program_path();

// The kinds of program under test, which the environment variable CHAINCOUNT_PROGRAM_KIND names:
// - "portable": the sources built as a system other than Linux sees them;
// - "musl": linked with another C library than the tests;
// - "windows": a Windows program, run under wine (CHAINCOUNT_LAUNCHER).
// Each gives the same answers and messages as the Linux program.

// Whether the program under test gives no page advice: the portable build, or Windows.
bool program_lacks_page_advice();

// Whether the program under test words a reason that it quotes from the system (strerror) as
// another C library does: musl's, or Windows' C runtime.
bool program_has_another_c_library();

// Whether the program under test is a Windows program under wine, which the Linux features of
// the harness (system.h) do not reach: a seccomp filter, the stack limits, stdbuf.
bool program_is_windows();

// Runs chaincount with `input` on standard input (for Source::Text and Source::OpenPipe),
// launched as `launch` says. Cost: one process.
Outcome run_chaincount(const std::string &input, const Launch &launch = Launch());
