// The expected-bytes rule and the frame cap.
#include "orvello/session/SessionPlan.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvello {
namespace {

constexpr std::int64_t kChunk = 8192;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(SessionPlan, FinalFramesAreTheWholeChunksAboveTheExpectedBytes) {
  struct Case {
    std::int64_t totalMSec;
    std::int64_t maxFrames;
    std::int64_t expectedBytes;
    std::int64_t finalChunks;
  };
  const Case cases[] = {
      // The empty piece: (3000 x 176400 + 176400) / 1000 = 529376 bytes.
      {3000, SessionPlan::MaxFrames, 529376, 17},
      {11000, SessionPlan::MaxFrames, 1940576, 60},
      {0, SessionPlan::MaxFrames, 176, 1},
      // Nothing expected still records one chunk; a negative expectation none.
      {-1, SessionPlan::MaxFrames, 0, 1},
      {-2, SessionPlan::MaxFrames, -176, 0},
      {-2000, SessionPlan::MaxFrames, -352623, 0},
      // The cap rounds down to whole chunks; below one chunk nothing.
      {3000, 3 * kChunk + 5, 529376, 3},
      {3000, kChunk - 1, 529376, 0},
      {3000, -1, 529376, 0},
      // A day-long piece is capped by the WAV size fields.
      {86400000, SessionPlan::MaxFrames + kChunk, 15240960176, 131071},
      // Exact over the whole 64-bit range of playing times: the product
      // passes 2^63, and the extremes are held to the range.
      {9223372036854775, SessionPlan::MaxFrames, 1627002827301182486, 131071},
      {kMax, SessionPlan::MaxFrames, kMax, 131071},
      {kMin, SessionPlan::MaxFrames, kMin, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalMSec);
    const SessionPlan p = SessionPlan::For(c.totalMSec, c.maxFrames);
    EXPECT_EQ(p.expectedBytes, c.expectedBytes);
    EXPECT_EQ(p.finalFrames, c.finalChunks * kChunk);
    EXPECT_EQ(p.FinalBytes(), c.finalChunks * kChunk * 4);
  }
  // The largest data size whose RIFF size (data + 36) still fits 32 bits.
  EXPECT_EQ(SessionPlan::MaxFrames, 131071 * kChunk);
  EXPECT_LE(SessionPlan::MaxFrames * 4 + 36, std::int64_t{0xFFFFFFFF});
  EXPECT_GT((SessionPlan::MaxFrames + kChunk) * 4 + 36, std::int64_t{0xFFFFFFFF});
}

TEST(SessionPlan, PercentAndCompletion) {
  const SessionPlan p = SessionPlan::For(3000);
  EXPECT_EQ(p.Percent(0), 0);
  EXPECT_EQ(p.Percent(kChunk), 6);
  EXPECT_EQ(p.Percent(16 * kChunk), 99);
  EXPECT_FALSE(p.Complete(16 * kChunk));
  EXPECT_TRUE(p.Complete(17 * kChunk));
  // Nothing expected: complete once anything came, and 100 % from the start.
  const SessionPlan none = SessionPlan::For(-1);
  EXPECT_EQ(none.Percent(0), 100);
  EXPECT_FALSE(none.Complete(0));
  EXPECT_TRUE(none.Complete(kChunk));
  // A piece past the cap counts up to the cap (it stood at 0 % to the end).
  const SessionPlan capped = SessionPlan::For(kMax, 10 * kChunk);
  EXPECT_EQ(capped.Percent(0), 0);
  EXPECT_EQ(capped.Percent(5 * kChunk), 50);
  EXPECT_EQ(capped.Percent(9 * kChunk), 90);
}

}  // namespace
}  // namespace orvello
