// The tests' helpers (see helpers.h): the program's own reader and count in this process, the
// real program's total, and this process's mappings.
#include "helpers.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "count.h"
#include "input.h"

// A blank is added only after a non-blank, so leading ones vanish and at most one is left to drop
// at the end: " a \n b " gives "a b".
std::string single_spaced(const std::string &text) {
  std::string spaced;
  for (char c : text) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!blank)
      spaced += c;
    else if (!spaced.empty() && spaced.back() != ' ')
      spaced += ' ';
  }
  if (!spaced.empty() && spaced.back() == ' ') spaced.pop_back();
  return spaced;
}

bool read_from(const std::string &text, char *why, std::size_t size) {
  // A temporary file, which standard C has everywhere; it is gone once closed.
  std::FILE *in = std::tmpfile();
  Message message = start_message(why, size);
  // An empty text passes, since zero bytes written equal its size, and still reaches read_input.
  if (in == nullptr || std::fwrite(text.data(), 1, text.size(), in) != text.size()) {
    add_text(&message, "the tests cannot make a temporary file");
    if (in != nullptr) std::fclose(in);
    return false;
  }
  // A stream open for update must be repositioned between writing and reading; this also starts
  // read_input at the first byte.
  std::rewind(in);
  const bool ok = read_input(in, &message);
  std::fclose(in);
  return ok;
}

bool read_text(const std::string &text) {
  char why[REFUSAL_BYTES];
  const bool ok = read_from(text, why, sizeof why);
  EXPECT_TRUE(ok) << why;
  return ok;
}

long long count_text(const std::string &text) {
  if (!read_text(text)) return -1;
  const long long total = total_count();
  // Must follow total_count: counts kept from this chain could be taken for the next one's.
  forget_counts();
  return total;
}

std::vector<Mapping> mappings() {
  std::vector<Mapping> all;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    unsigned long long start = 0, end = 0;
    char dash = 0;
    std::string permissions;
    if (line.rfind("VmFlags:", 0) == 0 && !all.empty()) {
      // These flags belong to the header line read last. Cutting just the eight characters of
      // "VmFlags:" keeps the blank before the first flag, and the added one follows the last.
      all.back().flags = line.substr(8) + " ";
    } else if (fields >> std::hex >> start >> dash >> end >> permissions && dash == '-') {
      all.push_back(Mapping{static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end),
                            permissions, ""});
    }
  }
  return all;
}
