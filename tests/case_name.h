// The name of a row of a test table in the test listing: its description with every character
// that is not a letter or a digit made '_', as GoogleTest requires.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

template <class Case>
std::string case_name(const testing::TestParamInfo<Case> &row) {
  std::string id;
  for (const char *c = row.param.name; *c; ++c)
    id += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return id;
}
