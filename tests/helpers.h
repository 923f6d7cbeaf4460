// The tests' helpers, in one place. Besides what this header declares:
// - reference.h: the independent counts that the program is checked against (a naive
//   enumeration, a bottom-up table);
// - chains.h: the chains to count (seeded, alike) and their input text, and its parser;
// - run.h: the real program run as a separate process, with its outcome;
// - system.h: what the tests need beyond POSIX, and SKIP_WITHOUT for a test that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chains.h"
#include "reference.h"
#include "run.h"
#include "system.h"

// The name of a row of a test table in the test listing: its description with every character
// that is not a letter or a digit made '_', as GoogleTest requires.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case> &row) {
  std::string id;
  for (const char *c = row.param.name; *c; ++c)
    id += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return id;
}

// The row 1 2 3 4 5 6, which pairs 1-6, 2-4 and 3-5, as a line of input.
inline const std::string PLAIN = "1 2 3 4 5 6\n";

// `text` with each run of white space made one blank, for comparing wrapped texts.
std::string single_spaced(const std::string &text);

// In this process, through the program's own reader and count:
// Reads `text` with read_input into the tables, with why[0..size) for a refusal. Returns whether
// it was accepted.
bool read_from(const std::string &text, char *why, std::size_t size);
// Reads `text`, which must be accepted (a test failure if not), into the tables. Returns
// whether it was.
bool read_text(const std::string &text);
// Reads `text` and, if it is accepted, returns the total of the six counts, and forgets the
// counts for the next input; -1 (and a test failure) if it is refused.
long long count_text(const std::string &text);

// A mapping of this process's address space, as /proc/self/smaps lists it.
struct Mapping {
  std::uintptr_t start = 0, end = 0;
  std::string permissions;  // "rw-p", "---p", ...
  std::string flags;        // VmFlags, each between blanks: " rd wr mr mw me ac nh "
};

// The mappings of this process in address order, from /proc/self/smaps; empty where it cannot
// be read (tests that need it skip without Feature::PageResidence). Cost: one read of the file.
std::vector<Mapping> mappings();
