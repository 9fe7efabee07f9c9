// The zero-page render buffers: every size reads as zeros and keeps what is
// written (heap, mapped and huge-page sizes, a size that is no whole number
// of pages), large ones start on a huge-page boundary where the system has
// them, and moving a buffer hands over the memory exactly once (a sanitizer
// build reports a double or missing release); a slice's block given back is
// the next one of its size, all zeros again, on any thread, and no more than
// the bound is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "orvello/mzerobuffer/MZeroBuffer.h"

namespace {

using orvello::MZeroBuffer;
using orvello::MZeroPages;
constexpr std::size_t kHuge = MZeroBuffer<double>::kHugePage;
#if defined(ORVELLO_ZERO_BUFFER_HEAP_ONLY)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif

TEST(MZeroBuffer, EverySizeStartsAtZeroAndKeepsWhatIsWritten) {
  const std::size_t sizes[] = {1, 100, MZeroBuffer<double>::kMapBytes / sizeof(double) - 1,
                               MZeroBuffer<double>::kMapBytes / sizeof(double), kHuge / sizeof(double) - 1,
                               kHuge / sizeof(double), kHuge / sizeof(double) + 3, 524288 + 17};
  for (std::size_t n : sizes) {
    MZeroBuffer<double> b(n);
    ASSERT_EQ(b.size(), n);
    ASSERT_NE(b.data(), nullptr);
    for (std::size_t i = 0; i < n; i += 509) ASSERT_EQ(b[i], 0.0) << n << " at " << i;
    EXPECT_EQ(b[n - 1], 0.0) << n;
    for (std::size_t i = 0; i < n; i += 509) b[i] = static_cast<double>(i) + 0.5;
    b[n - 1] = -2.0;  // the last element, also past the last whole page
    for (std::size_t i = 0; i + 1 < n; i += 509) ASSERT_EQ(b[i], static_cast<double>(i) + 0.5);
    EXPECT_EQ(b[n - 1], -2.0);
#if defined(__linux__) && !defined(ORVELLO_ZERO_BUFFER_HEAP_ONLY)
    if (n * sizeof(double) >= kHuge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % kHuge, 0u) << n;
    }
#endif
  }
  MZeroBuffer<bool> flags(262144);
  bool any = false;
  for (std::size_t i = 0; i < flags.size(); ++i) any |= flags[i];
  EXPECT_FALSE(any);
}

TEST(MZeroBuffer, MovingHandsTheMemoryOver) {
  MZeroBuffer<double> a(kHuge / sizeof(double) * 2);
  a[7] = 3.0;
  double* memory = a.data();
  MZeroBuffer<double> b(std::move(a));
  EXPECT_EQ(b.data(), memory);
  EXPECT_EQ(b[7], 3.0);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);

  std::vector<MZeroBuffer<double>> list;
  for (int i = 0; i < 5; ++i) list.emplace_back(100000);  // grows, moving the buffers
  list[0][99999] = 1.0;
  list[4][0] = 4.0;
  b = std::move(list[0]);  // releases b's old memory
  EXPECT_EQ(b.size(), 100000u);
  EXPECT_EQ(b[99999], 1.0);
  EXPECT_EQ(list[4][0], 4.0);
  b = MZeroBuffer<double>();
  EXPECT_TRUE(b.empty());
}

TEST(MZeroBuffer, AKeptBlockComesBackAllZerosAndTheBoundHolds) {
  constexpr std::size_t kSlice = 65536;  // a slice of stereo doubles: 512 KiB
  double* memory = nullptr;
  {
    MZeroBuffer<double> a(kSlice);
    std::fill(a.data(), a.data() + kSlice, -1.5);
    memory = a.data();
  }
  MZeroBuffer<double> b(kSlice);
  if (kMapped) {
    EXPECT_EQ(b.data(), memory) << "the block given back is the next of its size";
  }
  EXPECT_EQ(std::count(b.data(), b.data() + kSlice, 0.0), static_cast<std::ptrdiff_t>(kSlice));

  // Given back, more than the bound is not kept, nor a block above a slice's size.
  const std::size_t before = MZeroPages::KeptBytes();
  {
    std::vector<MZeroBuffer<double>> many;
    for (std::size_t n = 0; n < 2 * MZeroPages::kKeptBytes / MZeroPages::kKeptBlockBytes; ++n) {
      many.emplace_back(MZeroPages::kKeptBlockBytes / sizeof(double))[0] = 1.0;
    }
  }
  EXPECT_LE(MZeroPages::KeptBytes(), MZeroPages::kKeptBytes);
  if (kMapped) {
    EXPECT_GT(MZeroPages::KeptBytes(), before);
  }
  const std::size_t kept = MZeroPages::KeptBytes();
  { MZeroBuffer<double> large(2 * MZeroPages::kKeptBlockBytes / sizeof(double)); }
  EXPECT_EQ(MZeroPages::KeptBytes(), kept);
}

TEST(MZeroBuffer, ThreadsTakingAndGivingBackSeeOnlyZeros) {
  std::atomic<std::int64_t> dirty{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&dirty, t] {
      for (int round = 0; round < 50; ++round) {
        MZeroBuffer<double> b(32768 + 8192 * static_cast<std::size_t>(round % 3));
        dirty += static_cast<std::int64_t>(
            b.size() - static_cast<std::size_t>(std::count(b.data(), b.data() + b.size(), 0.0)));
        std::fill(b.data(), b.data() + b.size(), static_cast<double>(t + 1));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(dirty.load(), 0);
}

}  // namespace
