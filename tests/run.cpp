// The launch of the real program (see run.h): its input and outputs in anonymous files, its
// process set up as the launch says, its outcome collected after it exits.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "system.h"

extern char **environ;

namespace {

// An anonymous file: it vanishes with the last descriptor, whatever ends the test.
int memory_file(const char *name) {
  const int fd = anonymous_file(name);
  if (fd < 0) throw std::runtime_error("cannot make an anonymous file");
  return fd;
}

// Everything in the file `fd`, from its start.
std::string contents(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// A stack limit of `kib` KiB, -1 for none.
rlim_t stack_limit(long kib) {
  return kib < 0 ? RLIM_INFINITY : static_cast<rlim_t>(kib) << 10;
}

// Sets the stack limits that `launch` asks for. Returns whether that worked.
bool set_stack_limits(const Launch &launch) {
  if (launch.stack_soft_kib == 0 && launch.stack_hard_kib == 0) return true;
  struct rlimit limit = {};
  getrlimit(RLIMIT_STACK, &limit);
  if (launch.stack_hard_kib != 0) limit.rlim_max = stack_limit(launch.stack_hard_kib);
  if (launch.stack_soft_kib != 0)
    limit.rlim_cur = stack_limit(launch.stack_soft_kib);
  else if (limit.rlim_cur > limit.rlim_max)  // a hard limit alone lowers both, as ulimit -s
    limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_STACK, &limit) == 0;
}

// Sets the environment that `launch` asks for. Under AddressSanitizer (other builds ignore the
// variable): the program allocates no memory of its own, and the leak check's scan of its 500 MB
// of tables at exit would take nearly all of each run's time. stdbuf preloads its library, which
// the sanitizer would otherwise refuse to follow. An empty environment is built apart and put in
// place whole (POSIX has no call that empties the environment).
void set_environment(const Launch &launch) {
  const char *given = getenv("ASAN_OPTIONS");
  std::string sanitizer = given == nullptr ? "" : given;
  sanitizer += sanitizer.empty() ? "detect_leaks=0" : ":detect_leaks=0";
  if (launch.unbuffered) sanitizer += ":verify_asan_link_order=0";
  setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
  if (launch.empty_environment) {
    static std::vector<std::string> kept;  // lives until the exec, in the child only
    static std::vector<char *> pointers;
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char *value = getenv(name)) kept.push_back(std::string(name) + "=" + value);
    pointers.reserve(kept.size() + 1);
    for (std::string &variable : kept) pointers.push_back(&variable[0]);
    pointers.push_back(nullptr);
    environ = pointers.data();
  }
  for (const std::string &variable : launch.environment) {
    const std::size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
}

// Sets the process up as `launch` says and replaces it with the program; exits with 126 if a
// setting fails (a test that asks for a feature this system lacks skips before it launches).
// Only for a child between fork and exec.
[[noreturn]] void exec_program(const Launch &launch) {
  if (launch.no_huge_pages && !turn_off_huge_pages()) _exit(126);
  if (!set_stack_limits(launch)) _exit(126);
  if (launch.no_prefault && !refuse_prefault()) _exit(126);
  if (launch.no_threads && !refuse_threads()) _exit(126);
  if (launch.no_stack_mapping && !refuse_stack_mapping()) _exit(126);
  if (launch.no_guard_page && !refuse_guard_page()) _exit(126);
  const char *program = program_path();  // before the environment that names it may go
  set_environment(launch);
  std::vector<const char *> argv;
  if (launch.unbuffered) argv = {"stdbuf", "-o0"};
  std::vector<std::string> launcher;  // its words live until the exec
  const char *given = getenv("CHAINCOUNT_LAUNCHER");
  std::istringstream words(given != nullptr ? given : "");
  for (std::string word; words >> word;) launcher.push_back(word);
  for (const std::string &word : launcher) argv.push_back(word.c_str());
  argv.push_back(program);
  for (const std::string &arg : launch.args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  execvp(argv[0], const_cast<char **>(argv.data()));
  _exit(127);
}

// Points standard output and error of a child at `sink` or the file `out`, and the file `err`.
void redirect_output(Sink sink, int out, int err) {
  dup2(err, 2);
  if (sink == Sink::Closed) {
    close(1);
  } else if (sink == Sink::FullDevice) {
    const char *full = full_device();
    if (full == nullptr) _exit(126);
    dup2(open(full, O_WRONLY), 1);
  } else if (sink == Sink::WritesNothing) {
    const int nothing = open_writes_nothing();
    if (nothing < 0) _exit(126);
    dup2(nothing, 1);
  } else {
    dup2(out, 1);
  }
}

// The descriptor that the program reads as its standard input, or -1 for none; for an open
// pipe, *writer is its other end, which the caller keeps open until the program ends.
int open_input(const std::string &input, const Launch &launch, int *writer) {
  *writer = -1;
  if (launch.source == Source::Closed) return -1;
  if (launch.source == Source::Path) {
    const int in = open(launch.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("cannot open " + launch.path);
    return in;
  }
  int in = -1;
  if (launch.source == Source::OpenPipe) {
    int fds[2];
    if (!close_on_exec_pipe(fds)) throw std::runtime_error("pipe failed");
    in = fds[0];
    *writer = fds[1];
  } else {
    in = memory_file("chaincount-input");
  }
  // An open pipe's input is small enough for the pipe's buffer, so this does not wait for a
  // reader.
  const int to = *writer >= 0 ? *writer : in;
  if (write(to, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("write of the input failed");
  if (*writer < 0) lseek(in, 0, SEEK_SET);
  return in;
}

// Waits until the child `pid` has exited, for at most `seconds` (0: as long as it takes),
// leaving it to be reaped. Returns whether it exited.
bool wait_for_exit(pid_t pid, int seconds) {
  if (seconds == 0) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

// Reaps the child `pid` and collects what it wrote into `out` and `err`, then closes them.
Outcome collect(pid_t pid, int out, int err) {
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = contents(out);
  result.err = contents(err);
  close(out);
  close(err);
  return result;
}

// The records waiting on the socket `fd` whose other end is closed, each one write, in order.
std::vector<std::string> records(int fd) {
  std::vector<std::string> all;
  std::vector<char> buffer(1 << 16);
  for (ssize_t got; (got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;)
    all.emplace_back(buffer.data(), static_cast<std::size_t>(got));
  return all;
}

}  // namespace

const char *program_path() {
  const char *given = getenv("CHAINCOUNT_PROGRAM");
  return given != nullptr && *given != '\0' ? given : CHAINCOUNT_PATH;
}

namespace {

// Whether the environment variable CHAINCOUNT_PROGRAM_KIND is `kind`.
bool program_kind_is(const char *kind) {
  const char *given = getenv("CHAINCOUNT_PROGRAM_KIND");
  return given != nullptr && std::string(given) == kind;
}

}  // namespace

bool program_lacks_page_advice() {
  return program_kind_is("portable") || program_kind_is("windows");
}

bool program_has_another_c_library() {
  return program_kind_is("musl") || program_kind_is("windows");
}

bool program_is_windows() {
  return program_kind_is("windows");
}

Outcome run_chaincount(const std::string &input, const Launch &launch) {
  int writer = -1;
  const int in = open_input(input, launch, &writer);
  int sockets[2] = {-1, -1};  // for errors as records: the tests' end, the program's end
  if (launch.errors_as_records && !record_socket_pair(sockets))
    throw std::runtime_error("socketpair failed");
  const int out = memory_file("chaincount-output");
  const int err = launch.errors_as_records ? sockets[1] : memory_file("chaincount-errors");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (in < 0)
      close(0);
    else
      dup2(in, 0);
    redirect_output(launch.sink, out, err);
    exec_program(launch);
  }
  if (in >= 0) close(in);
  const bool exited =
      wait_for_exit(pid, launch.source == Source::OpenPipe ? launch.deadline_seconds : 0);
  if (!exited) kill(pid, SIGKILL);
  Outcome outcome = collect(pid, out, err);  // closes the program's end of a socket too
  outcome.timed_out = !exited;
  if (launch.errors_as_records) {
    outcome.err_records = records(sockets[0]);
    close(sockets[0]);
    for (const std::string &record : outcome.err_records) outcome.err += record;
  }
  if (writer >= 0) close(writer);
  return outcome;
}
