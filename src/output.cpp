// The program's writes (see output.h).
#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>

Message start_error(char *buffer, std::size_t size) {
  assert(size >= error_line_bytes(0));
  Message line = start_message(buffer, size - 1);  // the last byte is the line feed's
  add_text(&line, ERROR_PREFIX);
  return line;
}

int write_all(int descriptor, const char *text, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    // At most INT_MAX bytes a call: Windows' write takes an unsigned int and returns an int.
    const auto left = static_cast<unsigned>(std::min<std::size_t>(length - done, INT_MAX));
    const auto wrote = write(descriptor, text + done, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) return WROTE_NOTHING;  // another try would write nothing again
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

void write_error(Message *line) {
  line->text[line->length] = '\n';  // start_error kept the room
  line->text[line->length + 1] = '\0';
  (void)write_all(2, line->text, line->length + 1);  // if it fails, nowhere is left to say it
}

bool write_output(const char *text, const char *what) {
  assert(std::strlen(what) <= LONGEST_OUTPUT_NAME);
  const int error = write_all(1, text, std::strlen(text));
  if (error == 0) return true;
  static char buffer[error_line_bytes(sizeof "cannot write the : " - 1 + LONGEST_OUTPUT_NAME +
                                      LONGEST_REASON)];
  Message line = start_error(buffer, sizeof buffer);
  add_text(&line, "cannot write the ");
  add_text(&line, what);
  add_text(&line, ": ");
  if (error == WROTE_NOTHING)
    add_text(&line, WROTE_NOTHING_REASON);
  else
    add_reason(&line, error);
  write_error(&line);
  return false;
}
