// Tests of the white noise.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "orvello/moscmod/moscnoise/MOscNoise.h"

namespace orvello {
namespace {

// Joins the top 27 bits of a and the top 26 bits of b into a 53-bit integer and divides by 2^53.
// The result lies in [0, 1), and a must be the earlier draw because it supplies the high bits.
double toDouble(std::uint32_t a, std::uint32_t b) {
  return (static_cast<double>(a >> 5) * 67108864.0 + static_cast<double>(b >> 6)) /
         9007199254740992.0;
}

TEST(MOscNoiseTest, TableTakesTheFirstDrawsOfTheRandomSource) {
  MOscNoise::Boot();
  // The first outputs of mt19937 with seed 5489.
  const double r0 = toDouble(3499211612u, 581869302u);
  const double r1 = toDouble(3890346734u, 3586334585u);
  // r + r - 1 maps [0, 1) to [-1, 1). The comparison is exact, so the expected value uses plain
  // double arithmetic with no tolerance.
  EXPECT_EQ(MOscNoise::TableEntry(0), (r0 + r0) - 1);
  EXPECT_EQ(MOscNoise::TableEntry(1), (r1 + r1) - 1);
  std::mt19937 gen(5489);
  for (std::int64_t i = 0; i < MOscNoise::kTableSize; ++i) {
    // The first draw gets its own statement because C++ leaves the evaluation order of function
    // arguments open; two gen() calls in one argument list could swap a and b.
    const std::uint32_t a = static_cast<std::uint32_t>(gen());
    const double r = toDouble(a, static_cast<std::uint32_t>(gen()));
    ASSERT_EQ(MOscNoise::TableEntry(i), (r + r) - 1) << i;
  }
}

TEST(MOscNoiseTest, RateSetsHowOftenTheTablePositionMoves) {
  struct Case {
    double rate;
    std::vector<std::int64_t> positions;
  };
  // Frame i reads entry floor(i * rate): at 0.25, frames 4 and 8 are the first to read entries 1
  // and 2. A rate of 0 stays on entry 0.
  const Case cases[] = {
      {1.0, {0, 1, 2, 3, 4, 5}},
      {0.5, {0, 0, 1, 1, 2, 2, 3, 3}},
      {0.25, {0, 0, 0, 0, 1, 1, 1, 1, 2}},
      {3.0, {0, 3, 6, 9}},
      {0.0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto m = NewMOscNoise();
    m->SetNoiseFreq(c.rate);
    // One entry per frame is 2^30, so a rate of 0.5 is stored as 536870912.
    EXPECT_EQ(m->FreqShift(), static_cast<std::int64_t>(c.rate * 1073741824.0));
    std::vector<double> out(c.positions.size());
    m->Samples(out.data(), 0, static_cast<std::int64_t>(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], MOscNoise::TableEntry(c.positions[i]))
          << "rate " << c.rate << " frame " << i;
    }
  }
}

TEST(MOscNoiseTest, PositionWrapsAtTheEndOfTheTable) {
  auto m = NewMOscNoise();
  // 65535 is the last entry. A new module moves one entry per frame, so the next position is 0.
  m->SetPhase(65535);
  EXPECT_EQ(m->NextSample(), MOscNoise::TableEntry(65535));
  EXPECT_EQ(m->Phase(), 0);
  EXPECT_EQ(m->NextSample(), MOscNoise::TableEntry(0));
}

TEST(MOscNoiseTest, AddPhaseSkipsLikeThatManyFrames) {
  for (const std::int64_t n : {0, 1, 5, 244, 70000}) {
    auto skipped = NewMOscNoise();
    auto played = NewMOscNoise();
    skipped->SetNoiseFreq(0.37);
    played->SetNoiseFreq(0.37);
    skipped->AddPhase(n);
    for (std::int64_t i = 0; i < n; ++i) played->NextSample();
    EXPECT_EQ(skipped->Phase(), played->Phase()) << n;
    // The counter holds the part of a step not yet played. Equal positions with different counters
    // would drift apart later, so both are compared.
    EXPECT_EQ(skipped->counter, played->counter) << n;
  }
}

TEST(MOscNoiseTest, OffsetIsShiftedLeft14BitsAndWrapsAtAnyMagnitude) {
  struct Case {
    std::int64_t ofs;
    std::int64_t position;  // read position with the phase at 100
  };
  // After the shift by 14 and the wrap at 65536, only the two lowest bits of the offset matter.
  // Offset 4 becomes 65536 and vanishes, the maximum ends in binary 11 and adds 3 * 16384 = 49152,
  // and the minimum ends in 00 and adds nothing.
  const Case cases[] = {
      {0, 100},
      {1, 100 + 16384},
      {-1, 100 + 65536 - 16384},
      {4, 100},
      {std::numeric_limits<std::int64_t>::max(), 100 + 49152},
      {std::numeric_limits<std::int64_t>::min(), 100},
  };
  for (const Case& c : cases) {
    auto m = NewMOscNoise();
    m->SetPhase(100);
    EXPECT_EQ(m->NextSampleOfs(c.ofs), MOscNoise::TableEntry(c.position & 0xFFFF)) << c.ofs;
    EXPECT_EQ(m->Phase(), 101) << "the offset is not kept";
  }
}

TEST(MOscNoiseTest, ResetPhaseRestartsOnlyOutsideAnLfoSetAndKeepsTheCounter) {
  auto m = NewMOscNoise();
  m->SetNoiseFreq(0.5);
  // Seven half steps stop midway between two entries, which leaves a nonzero counter for
  // ResetPhase to preserve.
  for (int i = 0; i < 7; ++i) m->NextSample();
  const std::uint64_t counter = m->counter;
  ASSERT_NE(counter, 0u);
  m->ResetPhase();
  EXPECT_EQ(m->Phase(), 0);
  EXPECT_EQ(m->counter, counter);

  auto lfo = NewMOscNoise();
  // With the reset disabled, the seven frames at one entry each must survive the ResetPhase call.
  lfo->DisableResetPhase();
  for (int i = 0; i < 7; ++i) lfo->NextSample();
  lfo->ResetPhase();
  EXPECT_EQ(lfo->Phase(), 7);
}

TEST(MOscNoiseTest, FrequencyIsStoredButRestoreFreqReturnsToTheNoiseRate) {
  auto m = NewMOscNoise();
  m->SetNoiseFreq(0.75);
  m->SetFrequency(1000.0);
  EXPECT_EQ(m->Frequency(), 1000.0);
  EXPECT_EQ(m->FreqShift(), static_cast<std::int64_t>(0.75 * 1073741824.0));
  // Overwrites the working rate so that RestoreFreq has something to undo. It must return to 0.75
  // * 2^30 = 805306368, not to a rate derived from the stored 1000 Hz.
  m->SetFreqShift(5);
  m->RestoreFreq();
  EXPECT_EQ(m->FreqShift(), static_cast<std::int64_t>(0.75 * 1073741824.0));
}

}  // namespace
// A block gives what NextSample gives frame by frame, and leaves the same
// position and counter, for slow, fast, huge and negative rates.
TEST(MOscNoiseTest, SamplesEqualsNextSampleFrameByFrame) {
  // The rate 2000 * 65536 moves 2000 whole tables a frame, and the negative rates run backwards.
  // Start 65530 is close to the table's end and -3 lies before its beginning.
  for (const double rate : {0.0, 0.37, 1.0, 3.999, 1000.5, 2.0e3 * 65536.0, 1.0e9, -0.5, -7.25}) {
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{65530}, std::int64_t{-3}}) {
      auto framed = NewMOscNoise();
      auto blocked = NewMOscNoise();
      for (auto* m : {framed.get(), blocked.get()}) {
        m->SetNoiseFreq(rate);
        m->SetPhase(start);
      }
      constexpr std::int64_t kFrames = 5000;
      std::vector<double> want(kFrames);
      for (auto& w : want) w = framed->NextSample();
      // 99.0 is outside the noise range, so a frame that Samples leaves unwritten fails the
      // comparison.
      std::vector<double> got(kFrames, 99.0);
      // The cuts give a single frame, the empty range [1, 1), a short block and two long ones.
      // Position and counter must carry across each cut, and the empty range must not change them.
      const std::int64_t cuts[] = {0, 1, 1, 9, 4000, kFrames};
      for (std::size_t c = 0; c + 1 < std::size(cuts); ++c) {
        blocked->Samples(got.data(), cuts[c], cuts[c + 1]);
      }
      for (std::int64_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)])
            << "rate " << rate << " start " << start << " frame " << i;
      }
      EXPECT_EQ(blocked->Phase(), framed->Phase()) << rate;
      EXPECT_EQ(blocked->counter, framed->counter) << rate;
    }
  }
}

}  // namespace orvello
