// Tests of the random source: its generator, its draws and resets.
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

// Whether or not a table was built, the run-time draws start after the
// table's: the source's constant starting state is checked here.
TEST(MRandomTest, RunTimeDrawsFollowTheTablesDrawsWithTheWrittenConversions) {
  MRandom::Reset();
  std::mt19937 plain = afterTheTable();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(MRandom::NextRaw(), plain()) << i;
  const auto a = static_cast<std::uint32_t>(plain());
  const auto b = static_cast<std::uint32_t>(plain());
  EXPECT_EQ(MRandom::NextDouble(), toDouble(a, b));
  EXPECT_EQ(MRandom::NextInt15(), static_cast<std::int64_t>(plain() >> 17));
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
  std::mt19937 plain = afterTheTable();
  plain.discard(5);
  EXPECT_EQ(plain(), firstRunTime);
}

}  // namespace orvello
