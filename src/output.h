// What the program writes: a line on standard error, a text on standard output. A line on
// standard error is built once, in the buffer of its writer, and written from there with one
// write, so that a message takes little stack. Covered by the output tests of
// tests/main_test.cpp.
#pragma once

#include <cstddef>

#include "text.h"

// What every line on standard error starts with.
constexpr char ERROR_PREFIX[] = "chaincount: ";

// The bytes of a buffer for a line on standard error whose text after the prefix has at most
// `longest` characters: the prefix, the text, the line feed and the NUL.
constexpr std::size_t error_line_bytes(std::size_t longest) {
  return sizeof ERROR_PREFIX - 1 + longest + 2;
}

// Starts a line for standard error in buffer[0..size) with ERROR_PREFIX, keeping room for the
// line feed that write_error adds. Pre: size >= error_line_bytes(0).
Message start_error(char *buffer, std::size_t size);

// What write_all returns for a write that wrote nothing and gave no error (as a write to the
// /proc/self/mem of a process that has since started another program does), and what the
// message of a failed write then says instead of the system's reason, which there is none of.
constexpr int WROTE_NOTHING = -1;
constexpr char WROTE_NOTHING_REASON[] = "the system wrote 0 bytes";
static_assert(sizeof WROTE_NOTHING_REASON - 1 <= LONGEST_REASON, "within a reason's room");

// Writes text[0..length) to the open descriptor `descriptor` with write, going on after a partial
// write and again after one that a signal interrupted. Returns 0 once every byte is written,
// the system's error number of a write that failed, or WROTE_NOTHING for one that returned 0:
// trying again would spin without end, as the C library's stdio does there. Cost: one system
// call per partial write.
int write_all(int descriptor, const char *text, std::size_t length);

// Ends `line`, started by start_error, with a line feed, and writes it to standard error with
// one write from its own buffer: no stdio buffer, so a message takes little stack whatever the
// stream's buffering. Cost: one system call (more if it is interrupted).
void write_error(Message *line);

// The most characters of the name of what write_output writes: "usage text".
constexpr std::size_t LONGEST_OUTPUT_NAME = sizeof "usage text" - 1;

// Writes `text` to standard output with write_all, past the C library's buffer. If any of it
// was lost, says so on standard error with the reason (the system's, or WROTE_NOTHING_REASON),
// naming `what` was written, and returns false. What was written before the failure stays
// written. Pre: `what` has at most LONGEST_OUTPUT_NAME characters.
bool write_output(const char *text, const char *what);
