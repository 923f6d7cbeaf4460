// The work's own stack and thread (see stack.h).
#include "stack.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cassert>
#include <cerrno>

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

// Starts `task` on a thread whose stack is [low, low + bytes), and waits for it. Returns 0, or
// the error number of the call that failed.
int run_thread(Task *task, void *low, std::size_t bytes) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return error;
  error = pthread_attr_setstack(&attributes, low, bytes);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, start_task, task);
  pthread_attr_destroy(&attributes);
  return error == 0 ? pthread_join(thread, nullptr) : error;
}

}  // namespace

int run_on_own_stack(void (*work)(void *), void *context, std::size_t bytes,
                     std::size_t page_bytes) {
  assert(page_bytes >= 1 && bytes % page_bytes == 0 && bytes >= 16 * page_bytes);
  char *const stack = static_cast<char *>(map_stack(bytes));
  if (stack == nullptr) return errno;
  int error = 0;
  if (mprotect(stack, page_bytes, PROT_NONE) != 0) {  // the guard page
    error = errno;
  } else {
    Task task{work, context};
    error = run_thread(&task, stack + page_bytes, bytes - page_bytes);
  }
  munmap(stack, bytes);  // the thread has ended, or never started
  return error;
}
