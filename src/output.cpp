// The program's writes (see output.h).
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text.h"

void write_error(const char *why, const char *more) {
  static char line[1024];
  Message text = start_message(line, sizeof line);
  add_text(&text, "chaincount: ");
  add_text(&text, why);
  add_text(&text, "\n");
  add_text(&text, more);
  for (std::size_t done = 0; done < text.length;) {
    const ssize_t wrote = write(2, line + done, text.length - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // nowhere left to say it
    done += static_cast<std::size_t>(wrote);
  }
}

bool write_output(const char *text, const char *what) {
  errno = 0;
  // A failed fputs (unbuffered output) is not followed by a flush, which could change errno.
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
    return true;
  char why_text[128];
  Message why = start_message(why_text, sizeof why_text);
  add_text(&why, "cannot write the ");
  add_text(&why, what);
  add_text(&why, ": ");
  add_text(&why, errno ? std::strerror(errno) : "write error");
  write_error(why_text);
  return false;
}
