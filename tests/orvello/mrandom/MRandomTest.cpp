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

}  // namespace orvello
