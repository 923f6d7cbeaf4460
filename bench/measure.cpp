// measure INPUT OUTPUT PROGRAM: runs PROGRAM once with INPUT on standard input and its standard
// output in OUTPUT, then prints "wall_seconds peak_rss_kib exit_status" on one line.
// A small process of its own, so that the child's peak memory is not inflated by a large parent.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: measure INPUT OUTPUT PROGRAM\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || null < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    execl(argv[3], argv[3], static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  // Peak memory in KiB: macOS gives ru_maxrss in bytes, Linux and the BSDs in KiB.
#if defined(__APPLE__)
  const long peak_kib = static_cast<long>(usage.ru_maxrss / 1024);
#else
  const long peak_kib = static_cast<long>(usage.ru_maxrss);
#endif
  std::printf("%.6f %ld %d\n", wall.count(), peak_kib,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
