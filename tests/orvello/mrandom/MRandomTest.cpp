// Tests of the random source: its draws and resets.
#include "orvello/mrandom/MRandom.h"

#include <gtest/gtest.h>

namespace orvello {

TEST(MRandomTest, RawOutputsAreThoseOfMt19937WithDefaultSeed) {
  MRandom::Reset();
  EXPECT_EQ(MRandom::NextRaw(), 3499211612u);
  EXPECT_EQ(MRandom::NextRaw(), 581869302u);
  EXPECT_EQ(MRandom::NextRaw(), 3890346734u);
  EXPECT_EQ(MRandom::NextRaw(), 3586334585u);
}

TEST(MRandomTest, DoubleAndIntegerConversionsUseTheWrittenBitArithmetic) {
  MRandom::Reset();
  const double expected = (static_cast<double>(3499211612u >> 5) * 67108864.0 +
                           static_cast<double>(581869302u >> 6)) /
                          9007199254740992.0;
  EXPECT_EQ(MRandom::NextDouble(), expected);
  EXPECT_EQ(MRandom::NextInt15(), static_cast<std::int64_t>(3890346734u >> 17));
  MRandom::Reset();
  EXPECT_EQ(MRandom::NextRaw(), 3499211612u);
}

// A table built once per process keeps its draws: after a reset the run-time
// draws start where they started in a fresh process.
TEST(MRandomTest, ResetSkipsTheDrawsOfTablesBuiltOnce) {
  MRandom::Reset();
  for (int i = 0; i < 5; ++i) MRandom::NextRaw();  // a table's draws
  MRandom::MarkTableDraws();
  const std::uint32_t firstRunTime = MRandom::NextRaw();
  const std::uint32_t second = MRandom::NextRaw();
  MRandom::Reset();
  EXPECT_EQ(MRandom::NextRaw(), firstRunTime);
  EXPECT_EQ(MRandom::NextRaw(), second);
  std::mt19937 plain(5489);
  plain.discard(5);
  EXPECT_EQ(plain(), firstRunTime);
}

}  // namespace orvello
