#include "run.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string temp_file() {
  char name[] = "/tmp/chaincount-test-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return name;
}

std::string slurp(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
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
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MADV_POPULATE_WRITE, 0, 1),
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
  if (launch.stack_soft_kib > 0 || launch.stack_hard_kib > 0) {
    struct rlimit limit = {};
    getrlimit(RLIMIT_STACK, &limit);
    if (launch.stack_hard_kib > 0)
      limit.rlim_max = static_cast<rlim_t>(launch.stack_hard_kib) << 10;
    if (launch.stack_soft_kib > 0)
      limit.rlim_cur = static_cast<rlim_t>(launch.stack_soft_kib) << 10;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
  }
  std::vector<const char *> argv;
  if (launch.unbuffered) {
    // stdbuf preloads its library, which AddressSanitizer would otherwise refuse to follow.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    argv = {"stdbuf", "-o0"};
  }
  argv.push_back(CHAINCOUNT_PATH);
  for (const std::string &arg : launch.args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  execvp(argv[0], const_cast<char **>(argv.data()));
  _exit(127);
}

// The outcome of the child `pid`, whose output went to the files `out` and `err`, which are then
// removed.
Outcome collect(pid_t pid, const std::string &out, const std::string &err) {
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out);
  result.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

// Points standard output and standard error of a child at `sink` or the file `out`, and `err`.
void redirect_output(Sink sink, const std::string &out, const std::string &err) {
  int fd2 = open(err.c_str(), O_WRONLY | O_TRUNC);
  dup2(fd2, 2);
  if (sink == Sink::Closed) {
    close(1);
  } else {
    int fd1 = open(sink == Sink::FullDevice ? "/dev/full" : out.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd1, 1);
  }
}

// Runs the program launched as `launch`, with standard input from the file `in` (closed if empty).
Outcome run(const std::string &in, const Launch &launch) {
  const std::string out = temp_file(), err = temp_file();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (in.empty()) {
      close(0);
    } else {
      int fd0 = open(in.c_str(), O_RDONLY);
      dup2(fd0, 0);
    }
    redirect_output(launch.sink, out, err);
    exec_program(launch);
  }
  return collect(pid, out, err);
}

// Runs the program launched as `launch`, with the text `input` on standard input.
Outcome run_on_text(const std::string &input, const Launch &launch) {
  const std::string in = temp_file();
  std::ofstream(in, std::ios::binary) << input;
  Outcome result = run(in, launch);
  std::remove(in.c_str());
  return result;
}

}  // namespace

Outcome run_chaincount(const std::string &input, Sink sink) {
  Launch launch;
  launch.sink = sink;
  return run_on_text(input, launch);
}

Outcome run_chaincount_as(const std::string &input, const Launch &launch) {
  return run_on_text(input, launch);
}

Outcome run_chaincount_with(const std::vector<std::string> &args, const char *input, Sink sink) {
  Launch launch;
  launch.sink = sink;
  launch.args = args;
  return input == nullptr ? run("", launch) : run_on_text(input, launch);
}

Outcome run_chaincount_on(const std::string &path) {
  return run(path, Launch{});
}

bool run_chaincount_on_open_pipe(const std::string &input, int seconds, Outcome *outcome) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string out = temp_file(), err = temp_file();
  pid_t pid = fork();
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
