// A fuzz target that fails on an input of 32 bytes whose two halves are alike, for the test of
// the runner (fuzz_run_test.sh): with FUZZ_RUN_SIGNED_OVERFLOW by a signed overflow, which
// UndefinedBehaviorSanitizer reports, and otherwise by a read past a heap block, which
// AddressSanitizer reports.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size != 32 || std::memcmp(data, data + 16, 16) != 0) return 0;
#if defined(FUZZ_RUN_SIGNED_OVERFLOW)
  volatile int most = INT_MAX;
  volatile int sum = most + data[0];
  (void)sum;
#else
  const std::vector<std::uint8_t> copy(data, data + size);
  volatile std::uint8_t past = copy.data()[size + 8];
  (void)past;
#endif
  return 0;
}
