#include "run.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "platform.h"

namespace {

// An anonymous file in memory: it vanishes with the last descriptor, whatever ends the test.
int memory_file(const char *name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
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

// Installs a seccomp filter on this process and its program. Returns whether it is in place.
bool install_filter(sock_filter *filter, std::size_t length) {
  sock_fprog program = {static_cast<unsigned short>(length), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// The offset of the low and the high 32 bits of system call argument `k` in the filter's data
// (x86-64 and other little-endian machines).
constexpr std::uint32_t low_word(int k) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                    sizeof(std::uint64_t) * static_cast<std::size_t>(k));
}
constexpr std::uint32_t high_word(int k) {
  return low_word(k) + 4;
}

// Makes every later madvise(..., MADV_POPULATE_WRITE) fail with EINVAL, as it does on a kernel
// that lacks it. Returns whether the filter is in place.
bool refuse_prefault() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, LINUX_MADV_POPULATE_WRITE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install_filter(filter, sizeof filter / sizeof filter[0]);
}

// Makes every later setting of a new stack limit fail with EPERM, as for a process that may not
// raise it. glibc sets limits through prlimit64(pid, resource, new, old); reading one (new null)
// and setting any other (AddressSanitizer sets RLIMIT_CORE at start) still work. Returns whether
// the filter is in place.
bool refuse_stack_raise() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prlimit64, 0, 7),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(1)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RLIMIT_STACK, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, high_word(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install_filter(filter, sizeof filter / sizeof filter[0]);
}

// Sets the stack limits that `launch` asks for. Returns whether that worked.
bool set_stack_limits(const Launch &launch) {
  if (launch.stack_soft_kib == 0 && launch.stack_hard_kib == 0) return true;
  struct rlimit limit = {};
  getrlimit(RLIMIT_STACK, &limit);
  if (launch.stack_hard_kib > 0) limit.rlim_max = static_cast<rlim_t>(launch.stack_hard_kib) << 10;
  if (launch.stack_soft_kib > 0)
    limit.rlim_cur = static_cast<rlim_t>(launch.stack_soft_kib) << 10;
  else if (limit.rlim_cur > limit.rlim_max)  // a hard limit alone lowers both, as ulimit -s
    limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_STACK, &limit) == 0;
}

// Sets the environment that `launch` asks for. Under AddressSanitizer (other builds ignore the
// variable): the program allocates no memory of its own, and the leak check's scan of its 500 MB
// of tables at exit would take nearly all of each run's time. stdbuf preloads its library, which
// the sanitizer would otherwise refuse to follow.
void set_environment(const Launch &launch) {
  const char *given = getenv("ASAN_OPTIONS");
  std::string sanitizer = given == nullptr ? "" : given;
  sanitizer += sanitizer.empty() ? "detect_leaks=0" : ":detect_leaks=0";
  if (launch.unbuffered) sanitizer += ":verify_asan_link_order=0";
  setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
  if (launch.small_environment) {
    const char *keep[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"};
    std::string kept[3];
    for (int i = 0; i < 3; ++i)
      if (const char *value = getenv(keep[i])) kept[i] = value;
    clearenv();
    for (int i = 0; i < 3; ++i)
      if (!kept[i].empty()) setenv(keep[i], kept[i].c_str(), 1);
  }
  for (const std::string &variable : launch.environment) {
    const std::size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
}

// Sets the process up as `launch` says and replaces it with the program; exits with 126 if a
// setting fails. Only for a child between fork and exec.
[[noreturn]] void exec_program(const Launch &launch) {
  if (launch.no_huge_pages) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  if (launch.fixed_stack && personality(ADDR_NO_RANDOMIZE) == -1) _exit(126);
  if (!set_stack_limits(launch)) _exit(126);
  if (launch.no_prefault && !refuse_prefault()) _exit(126);
  if (launch.no_stack_raise && !refuse_stack_raise()) _exit(126);
  set_environment(launch);
  std::vector<const char *> argv;
  if (launch.unbuffered) argv = {"stdbuf", "-o0"};
  argv.push_back(program_path());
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
    dup2(open("/dev/full", O_WRONLY), 1);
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
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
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

}  // namespace

const char *program_path() {
  const char *given = getenv("CHAINCOUNT_PROGRAM");
  return given != nullptr && *given != '\0' ? given : CHAINCOUNT_PATH;
}

bool program_is_portable() {
  const char *kind = getenv("CHAINCOUNT_PROGRAM_KIND");
  return kind != nullptr && std::string(kind) == "portable";
}

Outcome run_chaincount(const std::string &input, const Launch &launch) {
  int writer = -1;
  const int in = open_input(input, launch, &writer);
  const int out = memory_file("chaincount-output"), err = memory_file("chaincount-errors");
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
  Outcome outcome = collect(pid, out, err);
  outcome.timed_out = !exited;
  if (writer >= 0) close(writer);
  return outcome;
}
