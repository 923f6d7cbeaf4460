// The work's own stack and thread (see stack.h). What differs between systems, the stack's
// mapping, is platform.h's map_thread_stack.
#include "stack.h"

#include <pthread.h>

#include <cassert>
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

// The thread is started here rather than in a function of its own: under a small stack limit,
// the frames that lead to pthread_create on the main thread are part of what the program needs
// of that stack, and in an unoptimised build each frame counts.
int run_on_own_stack(void (*work)(void *), void *context, std::size_t bytes,
                     std::size_t page_bytes) {
  assert(page_bytes >= 1 && bytes % page_bytes == 0 && bytes >= 2 * page_bytes);
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return error;
  ThreadStack stack;
  error = map_thread_stack(&attributes, bytes, page_bytes, &stack);
  if (error == 0) {
    Task task{work, context};
    pthread_t thread;
    error = pthread_create(&thread, &attributes, start_task, &task);
    // A join fails only for a thread that is detached, already joined or the caller itself,
    // never for this one; if it ever did, the thread could still be on the stack, which must
    // then not be unmapped under it.
    if (error == 0 && pthread_join(thread, nullptr) != 0) std::abort();
    unmap_thread_stack(stack);  // the thread has ended, or never started
  }
  pthread_attr_destroy(&attributes);
  return error;
}
