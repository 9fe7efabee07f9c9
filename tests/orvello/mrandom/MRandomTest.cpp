// Tests of the random stream: its generator, its starting state and its draws.
#include "orvello/mrandom/MRandom.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvello/mrandom/MTwister.h"

namespace orvello {

namespace {

double toDouble(std::uint32_t a, std::uint32_t b) {
  return (static_cast<double>(a >> 5) * 67108864.0 + static_cast<double>(b >> 6)) /
         9007199254740992.0;
}

// The standard generator once the white-noise table's outputs are drawn.
std::mt19937 afterTheTable() {
  std::mt19937 plain(5489);
  plain.discard(2 * MRandom::kTableDoubles);
  return plain;
}

}  // namespace

// Several blocks of 624 outputs, so that every twist path is crossed.
TEST(MRandomTest, TwisterGivesTheOutputsOfMt19937) {
  for (const std::uint32_t seed : {5489u, 0u, 1u, 4294967295u}) {
    MTwister mine(seed);
    std::mt19937 plain(seed);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(mine(), plain()) << "seed " << seed << " output " << i;
  }
}

TEST(MRandomTest, TableDoublesAreTheFirstDrawsOfTheDefaultSeed) {
  std::vector<double> table(MRandom::kTableDoubles);
  MRandom::TableDoubles(table.data());
  EXPECT_EQ(table[0], toDouble(3499211612u, 581869302u));
  std::mt19937 plain(5489);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto a = static_cast<std::uint32_t>(plain());
    ASSERT_EQ(table[i], toDouble(a, static_cast<std::uint32_t>(plain()))) << i;
  }
}

// A stream starts where the white-noise table's draws leave the generator:
// the constant starting state is checked here, with the written conversions.
TEST(MRandomTest, AStreamStartsAfterTheTablesDrawsWithTheWrittenConversions) {
  MRandom stream = MRandom::AfterNoiseTable();
  std::mt19937 plain = afterTheTable();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(stream.NextRaw(), plain()) << i;
  const auto a = static_cast<std::uint32_t>(plain());
  const auto b = static_cast<std::uint32_t>(plain());
  EXPECT_EQ(stream.NextDouble(), toDouble(a, b));
  EXPECT_EQ(stream.NextInt15(), static_cast<std::int64_t>(plain() >> 17));
}

// Streams are values: each draws on its own, whatever another drew.
TEST(MRandomTest, StreamsDrawIndependently) {
  MRandom first = MRandom::AfterNoiseTable();
  MRandom second = MRandom::AfterNoiseTable();
  first.Discard(5);
  EXPECT_NE(first, second);
  std::mt19937 plain = afterTheTable();
  EXPECT_EQ(second.NextRaw(), plain());
  plain.discard(4);
  EXPECT_EQ(first.NextRaw(), plain());
  MRandom copy = first;
  EXPECT_EQ(copy.NextRaw(), first.NextRaw());
}

}  // namespace orvello
