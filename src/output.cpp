// The program's writes (see output.h).
#include "output.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

Message start_error(char *buffer, std::size_t size) {
  assert(size >= error_line_bytes(0));
  Message line = start_message(buffer, size - 1);  // the last byte is the line feed's
  add_text(&line, ERROR_PREFIX);
  return line;
}

void write_error(Message *line) {
  line->text[line->length] = '\n';  // start_error kept the room
  line->text[line->length + 1] = '\0';
  const std::size_t length = line->length + 1;
  for (std::size_t done = 0; done < length;) {
    // A line is far shorter than any count that write takes (Windows' takes an unsigned int).
    const auto left = static_cast<unsigned>(length - done);
    const auto wrote = write(2, line->text + done, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // nowhere left to say it
    done += static_cast<std::size_t>(wrote);
  }
}

bool write_output(const char *text, const char *what) {
  assert(std::strlen(what) <= LONGEST_OUTPUT_NAME);
  errno = 0;
  // A failed fputs (unbuffered output) is not followed by a flush, which could change errno.
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
    return true;
  const int error = errno;
  static char buffer[error_line_bytes(sizeof "cannot write the : " - 1 + LONGEST_OUTPUT_NAME +
                                      LONGEST_REASON)];
  Message line = start_error(buffer, sizeof buffer);
  add_text(&line, "cannot write the ");
  add_text(&line, what);
  add_text(&line, ": ");
  if (error != 0)
    add_reason(&line, error);
  else
    add_text(&line, "write error");
  write_error(&line);
  return false;
}
