// The page plan on small bitmaps, without the kernel: which stretches are advised huge or
// small, and which runs of pages are faulted in ahead, for each edge of the bitmap scan.
#include "pages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "case_name.h"

namespace {

constexpr std::size_t P = PAGES_PER_STRETCH;

struct Plan {
  const char *name;
  std::size_t bytes;                                        // the table's size
  std::vector<std::pair<std::size_t, std::size_t>> marked;  // pages first..last, both included
  std::vector<std::string> calls;  // in order: "huge F+C", "small F+C", "prefault F+C"
  std::size_t huge;                // stretches advised huge
};

void PrintTo(const Plan &plan, std::ostream *os) {
  *os << plan.name;
}

std::string span(std::size_t first, std::size_t count) {
  return std::to_string(first) + "+" + std::to_string(count);
}

const std::size_t kSmall = 600 * PAGE_BYTES;  // one whole stretch and 88 pages of a second

const Plan kPlans[] = {
    {"nothing marked", kSmall, {}, {"small " + span(0, 600)}, 0},
    {"a single page is left to fault on demand", kSmall, {{5, 5}}, {"small " + span(0, 600)}, 0},
    {"a run of two", kSmall, {{10, 11}}, {"small " + span(0, 600), "prefault " + span(10, 2)}, 0},
    {"a run that ends at a word's last bit",
     kSmall,
     {{62, 63}},
     {"small " + span(0, 600), "prefault " + span(62, 2)},
     0},
    {"a run that starts at a word's first bit",
     kSmall,
     {{64, 65}},
     {"small " + span(0, 600), "prefault " + span(64, 2)},
     0},
    {"a run across two words",
     kSmall,
     {{63, 64}},
     {"small " + span(0, 600), "prefault " + span(63, 2)},
     0},
    {"a run at a word's end, then an empty word",
     kSmall,
     {{62, 63}, {128, 129}},
     {"small " + span(0, 600), "prefault " + span(62, 2), "prefault " + span(128, 2)},
     0},
    {"a run of one whole word",
     kSmall,
     {{128, 191}},
     {"small " + span(0, 600), "prefault " + span(128, 64)},
     0},
    {"runs on both sides of empty words",
     kSmall,
     {{10, 11}, {300, 302}},
     {"small " + span(0, 600), "prefault " + span(10, 2), "prefault " + span(300, 3)},
     0},
    {"a single page after an empty word",
     kSmall,
     {{10, 11}, {200, 200}, {260, 261}},
     {"small " + span(0, 600), "prefault " + span(10, 2), "prefault " + span(260, 2)},
     0},
    {"a run at the table's end",
     kSmall,
     {{598, 599}},
     {"small " + span(0, 600), "prefault " + span(598, 2)},
     0},
    {"a table that ends inside a page",
     599 * PAGE_BYTES + 100,
     {{597, 599}},
     {"small " + span(0, 600), "prefault " + span(597, 3)},
     0},
    {"marks past the table's last page are not faulted in",
     kSmall,
     {{598, 610}},
     {"small " + span(0, 600), "prefault " + span(598, 2)},
     0},
    {"exactly 7/8 of a stretch is huge",
     2 * P *PAGE_BYTES,
     {{0, 7 * P / 8 - 1}},
     {"huge " + span(0, P), "small " + span(P, P)},
     1},
    {"one page fewer than 7/8 stays small",
     2 * P *PAGE_BYTES,
     {{0, 7 * P / 8 - 2}},
     {"small " + span(0, 2 * P), "prefault " + span(0, 7 * P / 8 - 1)},
     0},
    {"7/8 in pieces is huge",
     2 * P *PAGE_BYTES,
     {{0, 3 * P / 8 - 1}, {P / 2, P - 1}},
     {"huge " + span(0, P), "small " + span(P, P)},
     1},
    {"a dense stretch that runs past the table is small",
     (P + 500) * PAGE_BYTES,
     {{P, P + 499}},
     {"small " + span(0, P + 500), "prefault " + span(P, 500)},
     0},
    {"stretches with the same advice take one call",
     3 * P *PAGE_BYTES,
     {{0, 2 * P - 1}},
     {"huge " + span(0, 2 * P), "small " + span(2 * P, P)},
     2},
    {"a huge stretch between small ones",
     3 * P *PAGE_BYTES,
     {{P - 2, 2 * P + 1}},
     {"small " + span(0, P), "prefault " + span(P - 2, 2), "huge " + span(P, P),
      "small " + span(2 * P, P), "prefault " + span(2 * P, 2)},
     1},
};

class Pages : public testing::TestWithParam<Plan> {};

TEST_P(Pages, PlansTheAdviceAndThePrefault) {
  const Plan &plan = GetParam();
  // Room for marks a word past the table, which must be passed over.
  std::vector<std::uint64_t> written(bitmap_words(plan.bytes) + 1, 0);
  for (const auto &run : plan.marked) mark_pages(written.data(), run.first, run.second);
  std::vector<std::string> calls;
  const PageCalls record{[](void *context, std::size_t first, std::size_t count, bool huge) {
                           static_cast<std::vector<std::string> *>(context)->push_back(
                               (huge ? "huge " : "small ") + span(first, count));
                         },
                         [](void *context, std::size_t first, std::size_t count) {
                           static_cast<std::vector<std::string> *>(context)->push_back(
                               "prefault " + span(first, count));
                         },
                         &calls};
  EXPECT_EQ(plan_pages(written.data(), plan.bytes, record), plan.huge);
  EXPECT_EQ(calls, plan.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, Pages, testing::ValuesIn(kPlans), case_name<Plan>);

}  // namespace
