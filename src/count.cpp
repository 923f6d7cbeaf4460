// The chain count: a memoised top-down recursion over (start, label, cube, flips), the advice to
// the kernel on the pages of its tables, and the prefault of the pages that it will write.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "chaincount.h"

int n, m;
int A[N][L];

namespace {

constexpr std::size_t PAGE = 4096;                  // a small page
constexpr std::size_t HUGE_PAGE = 2u << 20;         // a transparent huge page (x86-64, 4 KB arm64)
constexpr std::size_t PER_HUGE = HUGE_PAGE / PAGE;  // small pages in a huge page: 512
constexpr int W = (N + 63) / 64;  // 64-bit words of marks per (start, label, cube)

// B[start][label][cube][flips]: the count of a state at cube < n, once it is evaluated.
// E[start][label][flips / 64][cube], bit flips % 64, marks the state evaluated, apart from its
// value, so that a count of 0 is remembered too. E is laid out cube last: a run of keeps (the
// same flips on the next cubes) reads consecutive words, and a lookup is checked against E
// before B is read, so E is read on every lookup and must stay in cache. Both are static and
// zero at start; only the cells of states that the recursion reaches are written, so only their
// pages are ever touched. Both start on a huge-page boundary, so that the stretches
// advise_pages weighs are whole huge pages.
alignas(HUGE_PAGE) int B[L][L][N][N];
alignas(HUGE_PAGE) std::uint64_t E[7][7][W][N];

// Two thresholds of the current n and m, set by set_thresholds, so that the recursion's checks
// take one comparison each.
long long reachable;  // m - n - 1, in 64 bits: m may be the least 32-bit value
int kept;             // max(m, 0)

// Sets the thresholds of the current n and m. Cost: O(1).
void set_thresholds() {
  reachable = static_cast<long long>(m) - n - 1;
  kept = m > 0 ? m : 0;
}

// The fewest flips with which a state at `cube` can still reach m flips: cubes cube..n add at
// most n - cube + 1. A state with fewer counts 0 and is never stored. Pre: set_thresholds.
// Cost: O(1).
long long fewest_flips(int cube) {
  return reachable + cube;
}

// The flips under which a state with `flips` flips is stored. Once m is met, every way to
// finish counts whatever the flips, so all such states share the entry at kept.
// Pre: set_thresholds, 0 <= flips. Cost: O(1).
int key_flips(long long flips) {
  return flips >= m ? kept : static_cast<int>(flips);
}

// The word of E that holds the mark of a state, and the mark's bit in it. Flips are never
// negative here, and unsigned division is cheaper. Pre: indices inside the tables. Cost: O(1).
std::uint64_t &mark_word(int start, int label, int cube, int flips) {
  return E[start][label][static_cast<unsigned>(flips) / 64][cube];
}
std::uint64_t mark_bit(int flips) {
  return std::uint64_t{1} << (static_cast<unsigned>(flips) % 64);
}

int evaluate(int start, int label, int cube, int flips);

// The count of a state, without a call where it can be answered at once: a state that cannot
// reach m flips counts 0; a state past m is keyed at kept; the last cube is decided on the spot;
// a state evaluated before is read from B. Pre: as f, set_thresholds called. Cost: O(1), or
// evaluate's.
inline int count(int start, int label, int cube, int flips) {
  if (flips < fewest_flips(cube)) return 0;
  flips = key_flips(flips);
  if (cube == n) {
    // Last cube, never remembered: the flip counts when it lands on start, otherwise the keep.
    // In a row of six distinct labels a label's opposite differs from it, so at most one choice
    // ends on start.
    if (A[n][label] == start) return flips + 1 >= m ? 1 : 0;
    if (label == start) return flips >= m ? 1 : 0;
    return 0;
  }
  if ((mark_word(start, label, cube, flips) & mark_bit(flips)) != 0)
    return B[start][label][cube][flips];
  return evaluate(start, label, cube, flips);
}

// Counts a state at cube < n that is not yet in B, from its keep and its flip, and stores it.
// Pre: as f, cube < n, flips <= max(m, 0), the state not yet evaluated. Cost: O(1) besides the
// two counts.
int evaluate(int start, int label, int cube, int flips) {
  const int keep = count(start, label, cube + 1, flips);
  const int flip = count(start, A[cube][label], cube + 1, flips + 1);
  int sum = keep + flip;  // both are below MOD, so one subtraction reduces the sum
  if (sum >= MOD) sum -= MOD;
  B[start][label][cube][flips] = sum;
  mark_word(start, label, cube, flips) |= mark_bit(flips);
  return sum;
}

// One bit per small page of B and of E: set for the pages that the count of the current input
// will write, as advise_pages estimates them.
std::uint64_t written_B[sizeof B / PAGE / 64 + 1];
std::uint64_t written_E[sizeof E / PAGE / 64 + 1];

// Sets the bits of `written` for the small pages of the table at `table` that hold the bytes
// from `first` to `last`. Pre: both inside the table. Cost: O(pages in between).
void mark_written(std::uint64_t *written, const void *table, const void *first, const void *last) {
  const auto base = reinterpret_cast<std::uintptr_t>(table);
  const std::size_t from = (reinterpret_cast<std::uintptr_t>(first) - base) / PAGE;
  const std::size_t to = (reinterpret_cast<std::uintptr_t>(last) - base) / PAGE;
  for (std::size_t p = from; p <= to; ++p) written[p / 64] |= std::uint64_t{1} << (p % 64);
}

// Whether stretch k (bytes k * 2 MB onward) of a table of `size` bytes is worth a huge page: it
// lies wholly inside the table and at least 7/8 of its small pages are marked in `written`, so
// that a huge page there takes at most 8/7 of the memory that small pages would. Measured, the
// dense stretches are nearly full (rows of 4400 bytes put a written cell on almost every page
// wherever a label is carried), and the rest far below: the first stretch of counts passes at
// n = 450, the stretches of a (start, label) block that is never reached stay small. One huge
// page fault there replaces 512 small ones and the TLB then holds the whole table; a stretch
// advised huge but thinly written would cost up to 2 MB for a few pages (with every stretch
// huge, n = 31 took 75 MiB instead of 5.4 and n = 600 167 MiB instead of 92). Cost: O(512).
bool dense(const std::uint64_t *written, std::size_t k, std::size_t size) {
  if ((k + 1) * HUGE_PAGE > size) return false;
  std::size_t marked = 0;
  for (std::size_t w = k * PER_HUGE / 64; w < (k + 1) * PER_HUGE / 64; ++w)
    for (std::uint64_t bits = written[w]; bits != 0; bits &= bits - 1) ++marked;  // one per bit
  return 8 * marked >= 7 * PER_HUGE;
}

// Asks the kernel to fault in, now, the `length` bytes from `at`: one system call takes the
// place of a page fault per small page. Where the kernel lacks MADV_POPULATE_WRITE (before Linux
// 5.14) the call fails, or the macro is missing, and the pages fault on demand instead: either way
// nothing changes but the time. Cost: one system call.
void prefault(char *at, std::size_t length) {
#if defined(MADV_POPULATE_WRITE)
  madvise(at, length, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)length;
#endif
}

// Faults in ahead each run of at least two consecutive pages marked in `written` among pages
// from..to of the table at `base`, one call a run. A single page is left to fault on demand: a
// call costs about as much as the fault it saves. The marks are scanned a word at a time, and
// words without a mark are passed over. Pre: from is a multiple of 64. Cost: O((to - from) / 64)
// plus O(64) per word with a mark, and one system call per run.
void prefault_marked(const std::uint64_t *written, char *base, std::size_t from, std::size_t to) {
  std::size_t first = 0, length = 0;  // the run of marked pages being gathered
  for (std::size_t w = from / 64; w * 64 < to; ++w) {
    for (std::size_t b = 0; b < 64; ++b) {
      if (written[w] >> b & 1) {
        if (length == 0) first = w * 64 + b;
        ++length;
        continue;
      }
      if (length >= 2) prefault(base + first * PAGE, length * PAGE);
      length = 0;
      if ((written[w] >> b) == 0) break;  // no mark left in this word
    }
  }
  if (length >= 2) prefault(base + first * PAGE, length * PAGE);
}

// Advises the kernel on the table at `table` of `size` bytes, one 2 MB stretch at a time: huge
// pages for the dense stretches, small pages for the others. A run of stretches with the same
// advice takes one call. A failed call changes nothing but the pages, so it is not reported.
// Then, in the stretches on small pages, faults in ahead the runs of pages that the count will
// write. Only pages that the count writes are marked, so the prefault takes no memory that the
// count would not; a mark on a page that the count leaves alone would show as memory taken in
// the benchmark and in the tests' check of resident pages. Dense stretches are left to fault on
// demand: one fault maps a whole huge page there, and populating them ahead was measured slower
// (n = 1099, m <= 10: 1.14 to 1.29 of the time without it, against 0.92 to 0.95 when only the
// small-page stretches are populated).
// Returns the number of stretches advised huge. Pre: `table` starts on a huge-page boundary.
// Cost: O(size / 4 KB / 64), and one system call per run of stretches and per run of pages.
int advise_table(const std::uint64_t *written, void *table, std::size_t size) {
  char *const base = static_cast<char *>(table);
  const std::size_t stretches = (size + HUGE_PAGE - 1) / HUGE_PAGE;
  int huge = 0;
  std::size_t run = 0;  // first stretch of the current run
  bool run_huge = dense(written, 0, size);
  for (std::size_t k = 1; k <= stretches; ++k) {
    const bool huge_k = k < stretches && dense(written, k, size);
    if (k < stretches && huge_k == run_huge) continue;
    const std::size_t end = k < stretches ? k * HUGE_PAGE : size;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise(base + run * HUGE_PAGE, end - run * HUGE_PAGE,
            run_huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
    if (run_huge)
      huge += static_cast<int>(k - run);
    else
      prefault_marked(written, base, run * PER_HUGE, (end + PAGE - 1) / PAGE);
    run = k;
    run_huge = huge_k;
  }
  return huge;
}

}  // namespace

int f(int start, int label, int cube, int flips) {
  set_thresholds();
  return count(start, label, cube, flips);
}

int advise_pages() {
  std::memset(written_B, 0, sizeof written_B);
  std::memset(written_E, 0, sizeof written_E);
  set_thresholds();
  for (int s = 1; s <= 6; ++s) {
    // least[x] and most[x]: the fewest and most flips with which a walk from s carries label x
    // to the current cube; most[x] < 0 if none does.
    int least[L], most[L];
    for (int x = 1; x <= 6; ++x) least[x] = most[x] = -1;
    least[s] = most[s] = 0;
    for (int d = 1; d < n; ++d) {
      // The count stores state (s, x, d, flips) for the flips that can still reach m, under
      // their key. The cells from that of the fewest such flips to that of the most are taken as
      // written: the flips with which a label is carried are close to every count in between
      // (every other one, for chains that keep the label pairs), and a page holds 1024 of them.
      const long long fewest = fewest_flips(d);
      for (int x = 1; x <= 6; ++x) {
        if (most[x] < 0 || most[x] < fewest) continue;
        const int low = key_flips(least[x] > fewest ? least[x] : fewest);
        const int high = key_flips(most[x]);
        mark_written(written_B, B, &B[s][x][d][low], &B[s][x][d][high]);
        for (int w = low / 64; w <= high / 64; ++w) {
          const std::uint64_t *word = &mark_word(s, x, d, 64 * w);
          mark_written(written_E, E, word, word);
        }
      }
      // Cube d keeps x, or flips its opposite y to x.
      int next_least[L], next_most[L];
      for (int x = 1; x <= 6; ++x) {
        const int y = A[d][x];
        next_least[x] = least[x];
        next_most[x] = most[x];
        if (most[y] >= 0 && (least[x] < 0 || least[y] + 1 < least[x])) next_least[x] = least[y] + 1;
        if (most[y] >= 0 && most[y] + 1 > most[x]) next_most[x] = most[y] + 1;
      }
      for (int x = 1; x <= 6; ++x) {
        least[x] = next_least[x];
        most[x] = next_most[x];
      }
    }
  }
  return advise_table(written_B, B, sizeof B) + advise_table(written_E, E, sizeof E);
}

void forget_counts() {
  for (int s = 1; s <= 6; ++s)
    for (int x = 1; x <= 6; ++x)
      for (int d = 1; d <= n; ++d) {
        std::memset(B[s][x][d], 0, sizeof(int) * static_cast<unsigned>(n + 1));
        for (int w = 0; w < W; ++w) mark_word(s, x, d, 64 * w) = 0;
      }
}

Extent counts_table() {
  return Extent{B, sizeof B};
}

Extent marks_table() {
  return Extent{E, sizeof E};
}

// The recursion nests one evaluate per cube. Measured with `ulimit -Ss` bisection, as the
// difference between n = 1099 and n = 100 over 999 cubes: 97 bytes a cube with g++ -O3, 85 with
// clang++ -O3, 77 with g++ -O0, 156 under AddressSanitizer and UndefinedBehaviorSanitizer. The
// bound takes 256, over 1.6 times the most measured; the reserve covers the frames of main and of
// printf around the count.
std::size_t count_stack_bytes(int cubes) {
  constexpr std::size_t PER_CUBE = 256;
  constexpr std::size_t RESERVE = 16 << 10;
  return RESERVE + PER_CUBE * static_cast<std::size_t>(cubes);
}
