// The system's parts of the tests (see system.h). The only test file with a preprocessor choice
// of platform.
#include "system.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "run.h"

#if defined(__linux__) && !defined(CHAINCOUNT_POSIX_HARNESS)
#define HARNESS_LINUX 1
#else
#define HARNESS_LINUX 0
#endif

#if HARNESS_LINUX
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "platform.h"
#endif

// The hook for a stream over a read function: glibc's and musl's, or the BSDs' and macOS's.
#if defined(__linux__)
#define HARNESS_FOPENCOOKIE 1
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
#define HARNESS_FUNOPEN 1
#endif

namespace {

// What the system itself has, whichever launch path the harness takes.
#if defined(HARNESS_FOPENCOOKIE) || defined(HARNESS_FUNOPEN)
constexpr bool STREAM_HOOK = true;
#else
constexpr bool STREAM_HOOK = false;
#endif

// Whether `feature` is one that a Windows program under wine does not see as its own: what the
// harness asks of Linux for the program's process, and a file whose writes return 0, on which a
// Windows program under wine 8 was seen to wait, asleep, until it was killed.
bool reaches_no_windows_program(Feature feature) {
  return feature == Feature::SeccompFilter || feature == Feature::HugePageControl ||
         feature == Feature::Unbuffered || feature == Feature::StackLimit ||
         feature == Feature::ZeroWrite;
}

// Marks both ends of a pipe or socket pair close-on-exec, so that only the descriptors the
// program is given reach it.
void close_both_on_exec(const int fds[2]) {
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

}  // namespace

bool has_feature(Feature feature) {
  if (program_is_windows() && reaches_no_windows_program(feature)) return false;
  switch (feature) {
    case Feature::StackLimit:
      return true;
    case Feature::SeccompFilter:
    case Feature::HugePageControl:
    case Feature::Unbuffered:
    case Feature::PageResidence:
      return HARNESS_LINUX;
    case Feature::FullDevice:
      return HARNESS_LINUX && access("/dev/full", W_OK) == 0;
    case Feature::ZeroWrite:
      return HARNESS_LINUX && access("/proc/self/mem", W_OK) == 0;
    case Feature::FailingStream:
      return STREAM_HOOK;
    case Feature::RecordSocket: {
      int fds[2];
      if (!record_socket_pair(fds)) return false;
      close(fds[0]);
      close(fds[1]);
      return true;
    }
  }
  return false;
}

const char *missing_because(Feature feature) {
  return program_is_windows() && reaches_no_windows_program(feature)
             ? ", which the harness cannot give a Windows program under wine"
             : "";
}

const char *feature_name(Feature feature) {
  switch (feature) {
    case Feature::StackLimit:
      return "a stack limit (setrlimit) on the program";
    case Feature::SeccompFilter:
      return "a seccomp filter (Linux)";
    case Feature::HugePageControl:
      return "prctl(PR_SET_THP_DISABLE) (Linux)";
    case Feature::FullDevice:
      return "/dev/full (Linux)";
    case Feature::Unbuffered:
      return "stdbuf (Linux)";
    case Feature::PageResidence:
      return "mincore on the advised tables and /proc/self/smaps (Linux)";
    case Feature::FailingStream:
      return "fopencookie or funopen";
    case Feature::RecordSocket:
      return "a local SOCK_SEQPACKET socket";
    case Feature::ZeroWrite:
      return "/proc/self/mem (Linux)";
  }
  return "an unknown feature";
}

bool close_on_exec_pipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  close_both_on_exec(fds);
  return true;
}

bool record_socket_pair(int fds[2]) {
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return false;
  close_both_on_exec(fds);
  return true;
}

// The launch path: Linux's calls, or POSIX ones with each Linux feature missing.
#if HARNESS_LINUX
namespace {

// The offset of the low 32 bits of system call argument `k` in the filter's data (x86-64 and
// other little-endian machines).
constexpr std::uint32_t low_word(int k) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                    sizeof(std::uint64_t) * static_cast<std::size_t>(k));
}

// The kernel's number for clone3 (Linux 5.3 and later), where the C library's headers lack it.
#if defined(SYS_clone3)
constexpr int CLONE3_NUMBER = SYS_clone3;
#else
constexpr int CLONE3_NUMBER = 435;
#endif

// What a launch may have the system refuse.
enum class Refused { Prefault, Threads, StackMapping, GuardPage };

// One call that the filter refuses: system call `number`, where each of its first `count`
// conditions holds (the low word of argument `k`, under `mask`, equals `value`), fails with
// `error`.
struct Condition {
  int k;
  std::uint32_t mask, value;
};
struct RefusedCall {
  Refused what;
  int number;
  int count;
  Condition conditions[2];
  int error;
};

// Every call that a launch may have refused, a row each.
std::vector<RefusedCall> refused_calls() {
  const auto page = static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
  const std::uint32_t all = ~std::uint32_t{0};
  return {
      // madvise(MADV_POPULATE_WRITE) as before Linux 5.14.
      {Refused::Prefault, SYS_madvise, 1, {{2, all, LINUX_MADV_POPULATE_WRITE}, {}}, EINVAL},
      // A thread, as under a policy that forbids them: glibc starts one with clone3 where the
      // kernel has it, and with clone where it has not.
      {Refused::Threads, SYS_clone, 0, {}, EPERM},
      {Refused::Threads, CLONE3_NUMBER, 0, {}, EPERM},
      // A mapping marked as a stack, as under a policy that forbids it: with EPERM rather than
      // the ENOMEM of memory run out, so that the reason said is seen to be the system's own.
      {Refused::StackMapping, SYS_mmap, 1, {{3, MAP_STACK, MAP_STACK}, {}}, EPERM},
      // A guard page: one small page made PROT_NONE.
      {Refused::GuardPage, SYS_mprotect, 2, {{2, all, PROT_NONE}, {1, all, page}}, EACCES},
  };
}

// Installs on this process and its program a seccomp filter that refuses the rows of `what`
// and allows every other call. Returns whether it is in place.
bool refuse(Refused what) {
  std::vector<sock_filter> filter;
  for (const RefusedCall &row : refused_calls()) {
    if (row.what != what) continue;
    // The row's instructions after each test: a test that fails jumps past them all.
    auto left = static_cast<unsigned char>(1 + 3 * row.count);
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    filter.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(row.number), 0, left));
    for (int c = 0; c < row.count; ++c) {
      const Condition &is = row.conditions[c];
      left = static_cast<unsigned char>(left - 3);
      filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(is.k)));
      filter.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, is.mask));
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, is.value, 0, left));
    }
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(row.error)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

}  // namespace

int anonymous_file(const char *name) {
  return memfd_create(name, MFD_CLOEXEC);
}

bool turn_off_huge_pages() {
  return prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
}

bool refuse_prefault() {
  return refuse(Refused::Prefault);
}

bool refuse_threads() {
  return refuse(Refused::Threads);
}

bool refuse_stack_mapping() {
  return refuse(Refused::StackMapping);
}

bool refuse_guard_page() {
  return refuse(Refused::GuardPage);
}

bool thread_stack(void **low, std::size_t *bytes) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
  const bool read = pthread_attr_getstack(&attributes, low, bytes) == 0;
  pthread_attr_destroy(&attributes);
  return read;
}

std::vector<bool> resident_pages(void *start, std::size_t bytes, std::size_t page) {
  std::vector<unsigned char> vec((bytes + page - 1) / page);
  if (mincore(start, bytes, vec.data()) != 0) return {};
  std::vector<bool> resident(vec.size());
  for (std::size_t p = 0; p < vec.size(); ++p) resident[p] = (vec[p] & 1) != 0;
  return resident;
}

#else

int anonymous_file(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + name + "-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return -1;
  unlink(path.c_str());  // gone from the folder at once: only the descriptor holds it
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

bool turn_off_huge_pages() {
  return false;
}

bool refuse_prefault() {
  return false;
}

bool refuse_threads() {
  return false;
}

bool refuse_stack_mapping() {
  return false;
}

bool refuse_guard_page() {
  return false;
}

bool thread_stack(void **low, std::size_t *bytes) {
  (void)low, (void)bytes;
  return false;
}

std::vector<bool> resident_pages(void *start, std::size_t bytes, std::size_t page) {
  (void)start, (void)bytes, (void)page;
  return {};
}

#endif  // HARNESS_LINUX

const char *full_device() {
  return has_feature(Feature::FullDevice) ? "/dev/full" : nullptr;
}

int open_writes_nothing() {
  return has_feature(Feature::ZeroWrite) ? open("/proc/self/mem", O_WRONLY) : -1;
}

std::FILE *stream_over(void *cookie, ssize_t (*read)(void *, char *, std::size_t)) {
#if defined(HARNESS_FOPENCOOKIE)
  return fopencookie(cookie, "r", cookie_io_functions_t{read, {}, {}, {}});
#elif defined(HARNESS_FUNOPEN)
  // funopen passes one pointer: the cookie and the function travel together.
  struct Reader {
    void *cookie;
    ssize_t (*read)(void *, char *, std::size_t);
  };
  auto *reader = new Reader{cookie, read};
  return funopen(
      reader,
      [](void *r, char *buffer, int size) {
        const auto *self = static_cast<Reader *>(r);
        return static_cast<int>(self->read(self->cookie, buffer, static_cast<std::size_t>(size)));
      },
      nullptr, nullptr,
      [](void *r) {
        delete static_cast<Reader *>(r);
        return 0;
      });
#else
  (void)cookie, (void)read;
  return nullptr;
#endif
}
