// The chain count (see count.h): a memoised top-down recursion over (start, label, cube,
// flips), and the estimate, from the same rules, of the pages of its tables that it will write,
// which advise_pages hands to the page plan (pages.h).
#include "count.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "chaincount.h"
#include "pages.h"

int n, m;
int A[N][L];

namespace {

constexpr int MARKED_LABELS = 7;           // places in each label dimension of the marks: 0..6
constexpr int MARK_WORDS = (N + 63) / 64;  // 64-bit words of marks per (start, label, cube)

// B[start][label][cube][flips]: the count of a state at cube < n, once it is evaluated.
// marks[start][label][flips / 64][cube], bit flips % 64, marks the state evaluated, apart from
// its value, so that a count of 0 is remembered too. The marks are laid out cube last: a run of
// keeps (the same flips on the next cubes) reads consecutive words, and every lookup reads the
// marks before B, so they must stay in cache. Both are static and zero at start; only the cells
// of states that the recursion reaches are written, so only their pages are ever touched. Both
// start on a TABLE_ALIGNMENT boundary, a huge-page boundary where huge pages are 2 MiB, so that
// the stretches the page module weighs are whole huge pages there.
alignas(TABLE_ALIGNMENT) int B[L][L][N][N];
alignas(TABLE_ALIGNMENT) std::uint64_t marks[MARKED_LABELS][MARKED_LABELS][MARK_WORDS][N];

// Two thresholds of the current n and m, set by set_thresholds, so that the recursion's checks
// take one comparison each.
long long fewest_flips_offset;  // fewest_flips(cube) - cube = m - n - 1, in 64 bits (m >= INT_MIN)
int met_key;                    // max(m, 0): the flips key of every state that has met m

void set_thresholds() {
  fewest_flips_offset = static_cast<long long>(m) - n - 1;
  met_key = m > 0 ? m : 0;
}

// The fewest flips with which a state at `cube` can still reach m flips: cubes cube..n add at
// most n - cube + 1. A state with fewer counts 0 and is never stored. Pre: set_thresholds.
long long fewest_flips(int cube) {
  return fewest_flips_offset + cube;
}

// The flips under which a state with `flips` flips is stored. Once m is met, every way to
// finish counts whatever the flips, so all such states share the entry at met_key.
// Pre: set_thresholds, 0 <= flips.
int key_flips(long long flips) {
  return flips >= m ? met_key : static_cast<int>(flips);
}

// The word of the marks that holds the mark of a state, and the mark's bit in it. Flips are
// never negative here, and unsigned division is cheaper. Pre: indices inside the tables.
std::uint64_t &mark_word(int start, int label, int cube, int flips) {
  return marks[start][label][static_cast<unsigned>(flips) / 64][cube];
}
std::uint64_t mark_bit(int flips) {
  return std::uint64_t{1} << (static_cast<unsigned>(flips) % 64);
}

int evaluate(int start, int label, int cube, int flips);

// The count of a state, without a call where it can be answered at once: a state that cannot
// reach m flips counts 0; a state past m is keyed at met_key; the last cube is decided on the
// spot; a state evaluated before is read from B. Pre: as f, set_thresholds called.
inline int count_state(int start, int label, int cube, int flips) {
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
// Pre: as f, cube < n, flips <= max(m, 0), the state not yet evaluated.
int evaluate(int start, int label, int cube, int flips) {
  const int keep = count_state(start, label, cube + 1, flips);
  const int flip = count_state(start, A[cube][label], cube + 1, flips + 1);
  int sum = keep + flip;  // both are below MOD, so one subtraction reduces the sum
  if (sum >= MOD) sum -= MOD;
  B[start][label][cube][flips] = sum;
  mark_word(start, label, cube, flips) |= mark_bit(flips);
  return sum;
}

// One bit per small page of B and of the marks: set for the pages that the count of the
// current input will write, as advise_pages estimates them. Sized for pages of PAGE_GRANULE
// bytes, so they hold a bit for each page of any larger size too.
std::uint64_t written_B[bitmap_words(sizeof B)];
std::uint64_t written_marks[bitmap_words(sizeof marks)];

// Marks in `bitmap` the pages of `page` bytes of the table at `table` that hold the bytes from
// `first` to `last`. Pre: both inside the table.
void mark_bytes(std::uint64_t *bitmap, const void *table, const void *first, const void *last,
                std::size_t page) {
  const auto base = reinterpret_cast<std::uintptr_t>(table);
  assert(base <= reinterpret_cast<std::uintptr_t>(first) && first <= last);
  mark_pages(bitmap, (reinterpret_cast<std::uintptr_t>(first) - base) / page,
             (reinterpret_cast<std::uintptr_t>(last) - base) / page);
}

// The flips with which the walks from one start label carry each label to a cube: least[x]
// and most[x] the fewest and the most, most[x] < 0 if no walk carries x there.
struct Carried {
  int least[L];
  int most[L];
};

// Moves `carried` from cube d to cube d + 1: cube d keeps x, or flips its opposite y to x.
// Cost: O(6).
void carry_past(int d, Carried *carried) {
  Carried next = *carried;
  for (int x = 1; x <= 6; ++x) {
    const int y = A[d][x];
    if (carried->most[y] < 0) continue;
    if (carried->least[x] < 0 || carried->least[y] + 1 < carried->least[x])
      next.least[x] = carried->least[y] + 1;
    if (carried->most[y] + 1 > carried->most[x]) next.most[x] = carried->most[y] + 1;
  }
  *carried = next;
}

// Marks the pages of the cells that the count stores for state (s, x, d, flips) with the flips
// from `least` to `most` that can still reach m, under their key, and of their marks. The cells
// from that of the fewest such flips to that of the most are taken as written: the flips with
// which a label is carried are close to every count in between (every other one, for chains
// that keep the label pairs), and a small page holds a thousand or more of them.
// Pages are of `page` bytes. Pre: set_thresholds; 0 <= least <= most. Cost: O(1) plus the pages
// marked.
void mark_cells(int s, int x, int d, int least, int most, std::size_t page) {
  assert(0 <= least && least <= most);
  const long long fewest = fewest_flips(d);
  if (most < fewest) return;
  const int low = key_flips(least > fewest ? least : fewest);
  const int high = key_flips(most);
  mark_bytes(written_B, B, &B[s][x][d][low], &B[s][x][d][high], page);
  for (int w = low / 64; w <= high / 64; ++w) {
    const std::uint64_t *word = &mark_word(s, x, d, 64 * w);
    mark_bytes(written_marks, marks, word, word, page);
  }
}

// Marks the pages that the count of start label s will write: for each cube d, the cells of
// each label that a walk from s carries there with flips that can still reach m, and their
// marks, in pages of `page` bytes. Pre: set_thresholds. Cost: O(6 n) plus the pages marked.
void mark_written(int s, std::size_t page) {
  Carried carried{};
  for (int x = 1; x <= 6; ++x) carried.least[x] = carried.most[x] = -1;
  carried.least[s] = carried.most[s] = 0;
  for (int d = 1; d < n; ++d) {
    for (int x = 1; x <= 6; ++x)
      if (carried.most[x] >= 0) mark_cells(s, x, d, carried.least[x], carried.most[x], page);
    carry_past(d, &carried);
  }
}

// Whether an input has been read: n in range and cube 1's labels paired. For the assertions.
[[maybe_unused]] bool input_read() {
  return n >= 1 && n < N && A[1][1] != 0;
}

}  // namespace

int f(int start, int label, int cube, int flips) {
  assert(input_read());
  assert(1 <= start && start <= 6 && 1 <= label && label <= 6);
  assert(1 <= cube && cube <= n && 0 <= flips && flips < cube);
  set_thresholds();
  return count_state(start, label, cube, flips);
}

long long total_count() {
  assert(input_read());
  long long total = 0;
  for (int s = 1; s <= 6; ++s) total += f(s, s, 1, 0);
  return total;
}

void advise_pages(const PageSizes &sizes) {
  assert(input_read());
  if (sizes.page % PAGE_GRANULE != 0) return;  // pages smaller than the bitmaps allow for
  std::memset(written_B, 0, sizeof written_B);
  std::memset(written_marks, 0, sizeof written_marks);
  set_thresholds();
  for (int s = 1; s <= 6; ++s) mark_written(s, sizes.page);
  advise_table(written_B, B, sizeof B, sizes);
  advise_table(written_marks, marks, sizeof marks, sizes);
}

void forget_counts() {
  assert(n >= 1 && n < N);
  for (int s = 1; s <= 6; ++s)
    for (int x = 1; x <= 6; ++x)
      for (int d = 1; d <= n; ++d) {
        std::memset(B[s][x][d], 0, sizeof(int) * static_cast<unsigned>(n + 1));
        for (int w = 0; w < MARK_WORDS; ++w) mark_word(s, x, d, 64 * w) = 0;
      }
}

Extent counts_table() {
  return Extent{B, sizeof B};
}

Extent marks_table() {
  return Extent{marks, sizeof marks};
}
