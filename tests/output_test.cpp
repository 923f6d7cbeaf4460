// The program's writes (output.h): a line on standard error built in a buffer of exactly its
// size, each line one write, and an answer that cannot be written, or whose write writes
// nothing.
#include "output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "helpers.h"

namespace {

// What `write_line` writes on standard error, read back from an anonymous file put in its place.
std::string standard_error_of(void (*write_line)(char *buffer, std::size_t size),
                              std::size_t size) {
  const int file = anonymous_file("chaincount-test-errors");
  const int saved = dup(2);
  if (file < 0 || saved < 0) return "cannot redirect standard error";
  dup2(file, 2);
  // Exactly `size` bytes on the heap, so that AddressSanitizer sees a write past the end.
  std::unique_ptr<char[]> buffer(new char[size]);
  write_line(buffer.get(), size);
  dup2(saved, 2);
  close(saved);
  std::string text(64, '\0');
  const ssize_t got = pread(file, &text[0], text.size(), 0);
  close(file);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// A line of five characters after the prefix fits a buffer of error_line_bytes(5) with its
// line feed and NUL: whatever is added past them is cut, and nothing is written past the end.
TEST(Output, ALineOnStandardErrorFitsItsBufferWithItsLineFeed) {
  const std::string written = standard_error_of(
      [](char *buffer, std::size_t size) {
        Message line = start_error(buffer, size);
        add_text(&line, "0123456789");
        write_error(&line);
      },
      error_line_bytes(5));
  EXPECT_EQ(written, "chaincount: 01234\n");
}

// Each line on standard error, however many lines of text it holds, is one write: a reader of
// a socket that keeps writes apart receives it as one record.
TEST(Output, EachMessageIsOneWrite) {
  SKIP_WITHOUT(Feature::RecordSocket);
  const struct {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {"a usage error of two lines",
       {"-v"},
       "",
       2,
       "chaincount: unknown option '-v'\nTry 'chaincount --help'.\n"},
      {"a refused input",
       {},
       "1 0\n1 2 3 4 5 7\n",
       1,
       "chaincount: line 2, column 11: cube 1, value 6: label 7 is not in 1..6\n"},
  };
  for (const auto &c : cases) {
    Launch launch;
    launch.args = c.args;
    launch.errors_as_records = true;
    const Outcome r = run_chaincount(c.input, launch);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err_records, std::vector<std::string>{c.err}) << c.what;
  }
}

TEST(Output, AFailedWriteIsAFailureWithItsReason) {
  SKIP_WITHOUT(Feature::FullDevice);
  SKIP_WITHOUT(Feature::Unbuffered);
  struct {
    const char *what;
    std::vector<std::string> args;
  } cases[] = {{"answer", {}}, {"usage text", {"--help"}}, {"version", {"--version"}}};
  for (const auto &c : cases)
    for (bool unbuffered : {false, true}) {
      Launch launch;
      launch.sink = Sink::FullDevice;
      launch.args = c.args;
      launch.unbuffered = unbuffered;
      Outcome r = run_chaincount("1 0\n" + PLAIN, launch);
      const std::string where = std::string(c.what) + (unbuffered ? ", unbuffered" : "");
      EXPECT_EQ(r.status, 1) << where;
      EXPECT_EQ(r.err, "chaincount: cannot write the " + std::string(c.what) +
                           ": No space left on device\n")
          << where;
    }
}

// A write that returns 0 is a failed write, said with what happened, not one to try again
// without end, for each text the program writes.
TEST(Output, AWriteOfNoBytesIsAFailure) {
  SKIP_WITHOUT(Feature::ZeroWrite);
  struct {
    const char *what;
    std::vector<std::string> args;
  } cases[] = {{"answer", {}}, {"usage text", {"--help"}}, {"version", {"--version"}}};
  for (const auto &c : cases) {
    Launch launch;
    launch.sink = Sink::WritesNothing;
    launch.args = c.args;
    const Outcome r = run_chaincount("1 0\n" + PLAIN, launch);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "chaincount: cannot write the " + std::string(c.what) +
                         ": the system wrote 0 bytes\n")
        << c.what;
  }
}

TEST(Output, AClosedStandardOutputIsAFailure) {
  Launch launch;
  launch.sink = Sink::Closed;
  Outcome r = run_chaincount("1 0\n" + PLAIN, launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chaincount: cannot write the answer: Bad file descriptor\n");
}

}  // namespace
