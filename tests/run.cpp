#include "run.h"

#include <fcntl.h>
#include <sys/prctl.h>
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

// Runs the program with `args`, standard input from `in` (closed if empty) and the given sink;
// with `no_huge_pages`, transparent huge pages are turned off for the program's process alone.
Outcome run(const std::string &in, Sink sink, const std::vector<std::string> &args = {},
            bool no_huge_pages = false) {
  std::vector<char *> argv = {const_cast<char *>("chaincount")};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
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
    int fd2 = open(err.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd2, 2);
    if (sink == Sink::Closed) {
      close(1);
    } else {
      int fd1 = open(sink == Sink::FullDevice ? "/dev/full" : out.c_str(), O_WRONLY | O_TRUNC);
      dup2(fd1, 1);
    }
    if (no_huge_pages) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    execv(CHAINCOUNT_PATH, argv.data());
    _exit(127);
  }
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

// Runs the program with `args` and the text `input` on standard input.
Outcome run_on_text(const std::string &input, Sink sink, const std::vector<std::string> &args,
                    bool no_huge_pages = false) {
  const std::string in = temp_file();
  std::ofstream(in, std::ios::binary) << input;
  Outcome result = run(in, sink, args, no_huge_pages);
  std::remove(in.c_str());
  return result;
}

}  // namespace

Outcome run_chaincount(const std::string &input, Sink sink) {
  return run_on_text(input, sink, {});
}

Outcome run_chaincount_with(const std::vector<std::string> &args, const char *input, Sink sink) {
  return input == nullptr ? run("", sink, args) : run_on_text(input, sink, args);
}

Outcome run_chaincount_without_huge_pages(const std::string &input) {
  return run_on_text(input, Sink::Capture, {}, true);
}

Outcome run_chaincount_on(const std::string &path) {
  return run(path, Sink::Capture);
}
