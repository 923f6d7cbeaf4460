#include "run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

Outcome run_chaincount(const std::string &input, Sink sink) {
  const std::string in = temp_file(), out = temp_file(), err = temp_file();
  std::ofstream(in, std::ios::binary) << input;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int fd0 = open(in.c_str(), O_RDONLY);
    int fd2 = open(err.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd0, 0);
    dup2(fd2, 2);
    if (sink == Sink::Closed) {
      close(1);
    } else {
      int fd1 = open(sink == Sink::FullDevice ? "/dev/full" : out.c_str(), O_WRONLY | O_TRUNC);
      dup2(fd1, 1);
    }
    execl(CHAINCOUNT_PATH, "chaincount", static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out);
  result.err = slurp(err);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}
