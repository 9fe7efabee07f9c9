// The render-buffer allocator: sizes on both sides of the huge-page
// threshold hold their contents, large blocks are aligned to huge pages on
// Linux, and growing a vector across the threshold frees each block the
// way it was taken (a sanitizer build reports a mismatch).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "orvello/msequencer/MBufferAllocator.h"

namespace {

using Buffer = std::vector<double, orvello::MBufferAllocator<double>>;
constexpr std::size_t kHugeDoubles = orvello::MBufferAllocator<double>::kHugePage / sizeof(double);

TEST(MBufferAllocator, BuffersAroundTheThresholdHoldTheirContents) {
  for (std::size_t n : {std::size_t{1}, kHugeDoubles - 1, kHugeDoubles, kHugeDoubles + 3,
                        3 * kHugeDoubles + 17}) {
    Buffer b(n, 0.0);
    for (std::size_t i = 0; i < n; i += 511) b[i] = static_cast<double>(i);
    b[n - 1] = -1.0;
    for (std::size_t i = 0; i + 1 < n; i += 511) ASSERT_EQ(b[i], static_cast<double>(i)) << n;
    EXPECT_EQ(b[n - 1], -1.0);
#if defined(__linux__)
    if (n >= kHugeDoubles) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % orvello::MBufferAllocator<double>::kHugePage,
                0u)
          << n;
    }
#endif
  }
}

TEST(MBufferAllocator, GrowingAcrossTheThresholdKeepsTheValues) {
  Buffer b;
  for (std::size_t i = 0; i < kHugeDoubles + 1000; ++i) b.push_back(static_cast<double>(i));
  Buffer copy = b;
  b.shrink_to_fit();
  ASSERT_EQ(copy.size(), kHugeDoubles + 1000);
  for (std::size_t i = 0; i < copy.size(); i += 997) EXPECT_EQ(copy[i], static_cast<double>(i));
  b.assign(10, 2.5);
  b.shrink_to_fit();
  EXPECT_EQ(b[9], 2.5);
}

}  // namespace
