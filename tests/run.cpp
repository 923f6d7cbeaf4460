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

// Makes every later madvise(..., MADV_POPULATE_WRITE) of this process and its program fail with
// EINVAL, as it does on a kernel that lacks it, through a seccomp filter. The advice is the
// call's third argument, whose low 32 bits are read (x86-64 and other little-endian machines).
// Returns whether the filter is in place.
bool refuse_prefault() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, LINUX_MADV_POPULATE_WRITE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Sets the process up as `launch` says and replaces it with the program. Only for a child
// between fork and exec.
[[noreturn]] void exec_program(const Launch &launch) {
  if (launch.no_huge_pages) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  if (launch.no_prefault && !refuse_prefault()) _exit(126);
  if (launch.fixed_stack && personality(ADDR_NO_RANDOMIZE) == -1) _exit(126);
  if (launch.stack_soft_kib > 0 || launch.stack_hard_kib > 0) {
    struct rlimit limit = {};
    getrlimit(RLIMIT_STACK, &limit);
    if (launch.stack_hard_kib > 0)
      limit.rlim_max = static_cast<rlim_t>(launch.stack_hard_kib) << 10;
    if (launch.stack_soft_kib > 0)
      limit.rlim_cur = static_cast<rlim_t>(launch.stack_soft_kib) << 10;
    else if (limit.rlim_cur > limit.rlim_max)  // a hard limit alone lowers both, as ulimit -s
      limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
  }
  // Under AddressSanitizer (other builds ignore the variable): the program allocates no memory
  // of its own, and the leak check's scan of its 500 MB of tables at exit would take nearly all
  // of each run's time. stdbuf preloads its library, which the sanitizer would otherwise refuse
  // to follow.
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

// Waits for the child `pid` and collects what it wrote into `out` and `err`, then closes them.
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
  int in = -1;
  if (launch.source == Source::Text) {
    in = memory_file("chaincount-input");
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
      throw std::runtime_error("write of the input failed");
    lseek(in, 0, SEEK_SET);
  } else if (launch.source == Source::Path) {
    in = open(launch.path.c_str(), O_RDONLY);
    if (in < 0) throw std::runtime_error("cannot open " + launch.path);
  }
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
  return collect(pid, out, err);
}

bool exits_on_open_pipe(const std::string &input, int seconds, Outcome *outcome) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const int out = memory_file("chaincount-output"), err = memory_file("chaincount-errors");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    redirect_output(Sink::Capture, out, err);
    exec_program(Launch{});
  }
  close(fds[0]);
  // The input is small enough for the pipe's buffer, so this write does not wait for a reader.
  if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("write to the pipe failed");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool exited = false;
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    siginfo_t info = {};  // left for collect() to reap: WNOWAIT
    exited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == pid;
    if (!exited) poll(nullptr, 0, 10);
  }
  if (!exited) kill(pid, SIGKILL);
  *outcome = collect(pid, out, err);
  close(fds[1]);
  return exited;
}
