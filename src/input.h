// The reader: n, m and the n cube rows from a stream into the shared state, or a refusal that
// says what was wrong and where. Covered by tests/input_test.cpp (the refusals, streams that
// fail part way) and by the fuzz target tests/fuzz/read_fuzz.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "text.h"
#include "token.h"

// The most characters that read_input appends for a refusal, each part at its longest: the
// position ("line L, column C: "), the place (a label's, with what the end of the input leaves
// missing), the fixed words of the longest refusal, and what was found there (a token as shown,
// or the system's reason). The refusal tables of tests/input_test.cpp and the fuzz target
// tests/fuzz/read_fuzz.cpp check every refusal against it.
constexpr std::size_t LONGEST_REFUSAL =
    sizeof "line , column : " - 1 + 2 * LONGEST_NUMBER +
    sizeof "cube , value  (n = , 6 labels per cube): " - 1 + 3 * LONGEST_NUMBER +
    sizeof " is out of range; the number of cubes must be 1.." - 1 + LONGEST_NUMBER +
    std::max(LONGEST_SHOWN_TOKEN, LONGEST_REASON);

// The bytes of a buffer that holds any refusal whole: LONGEST_REFUSAL characters and the NUL.
constexpr std::size_t REFUSAL_BYTES = LONGEST_REFUSAL + 1;

// Reads n, m and the n cube rows from `file` and fills A, n and m.
// Grammar: integers with an optional sign, separated by white space (two values may touch when
// the second starts with a sign); line breaks mean nothing; nothing after the last row is read.
// Returns true on success. On a refusal returns false and appends to *why one line of
// explanation, cut to fit its buffer: the line and column where the value starts (or the line
// where the input ends), its place (n, m, or the cube and the value) and what was found there.
// Nothing is written to A unless the row being written is complete and valid, so every row of A
// that was written pairs each label 1..6 with another label of the same cube.
// Cost: O(number of characters read).
bool read_input(std::FILE *file, Message *why);
