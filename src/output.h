// What the program writes: a line on standard error, a text on standard output. Messages are
// written from static storage with one write each, so that they take little stack. Covered by
// the output tests of tests/main_test.cpp.
#pragma once

// Writes "chaincount: ", `why` and a line feed to standard error, and `more` after it, with one
// write from static storage: no stdio buffer, so a message takes little stack whatever the
// stream's buffering. Cost: one system call (more if it is interrupted).
void write_error(const char *why, const char *more = "");

// Writes `text` to standard output and flushes it. If any of it was lost, says so on standard
// error with the reason of whichever call failed, naming `what` was written, and returns false.
bool write_output(const char *text, const char *what);
