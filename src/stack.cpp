// The work's own stack and thread (see stack.h). The one file besides platform.h and .cpp with a
// preprocessor choice of platform: on Windows the system maps the thread's stack, and the start
// of the thread is a different function whole.
#include "stack.h"

#include <pthread.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cassert>
#include <cerrno>
#include <cstdlib>

#include "platform.h"

namespace {

// The work and its context, as the thread's start routine receives them.
struct Task {
  void (*work)(void *);
  void *context;
};

void *start_task(void *task) {
  const Task &t = *static_cast<const Task *>(task);
  t.work(t.context);
  return nullptr;
}

}  // namespace

#if defined(_WIN32)

// Windows maps a thread's stack itself: it reserves the size asked for, commits it as it grows
// and keeps a guard page below what it has committed, so the thread is given a size, not a
// stack; the stack is gone when the thread is.
int run_on_own_stack(void (*work)(void *), void *context, std::size_t bytes,
                     std::size_t page_bytes) {
  assert(page_bytes >= 1 && bytes % page_bytes == 0 && bytes >= 2 * page_bytes);
  (void)page_bytes;  // the system picks the guard
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return error;
  error = pthread_attr_setstacksize(&attributes, bytes);
  Task task{work, context};
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, start_task, &task);
  pthread_attr_destroy(&attributes);
  // As below: a join fails only for a thread that is not this one's.
  if (error == 0 && pthread_join(thread, nullptr) != 0) std::abort();
  return error;
}

#else

// The thread is started here rather than in a function of its own: under a small stack limit,
// the frames that lead to pthread_create on the main thread are part of what the program needs
// of that stack, and in an unoptimised build each frame counts.
int run_on_own_stack(void (*work)(void *), void *context, std::size_t bytes,
                     std::size_t page_bytes) {
  assert(page_bytes >= 1 && bytes % page_bytes == 0 && bytes >= 2 * page_bytes);
  char *const stack = static_cast<char *>(map_stack(bytes));
  if (stack == nullptr) return errno;
  int error = mprotect(stack, page_bytes, PROT_NONE) == 0 ? 0 : errno;  // the guard page
  pthread_attr_t attributes;
  if (error == 0) error = pthread_attr_init(&attributes);
  if (error == 0) {
    error = pthread_attr_setstack(&attributes, stack + page_bytes, bytes - page_bytes);
    Task task{work, context};
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, start_task, &task);
    pthread_attr_destroy(&attributes);
    // A join fails only for a thread that is detached, already joined or the caller itself,
    // never for this one; if it ever did, the thread could still be on the stack, which must
    // then not be unmapped under it.
    if (error == 0 && pthread_join(thread, nullptr) != 0) std::abort();
  }
  munmap(stack, bytes);  // the thread has ended, or never started
  return error;
}

#endif
