// Tests of the pulse.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "orvello/moscmod/moscnoise/MOscNoise.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"

namespace orvello {
namespace {

// Drives the pulse with steps of a quarter or an eighth of a cycle, so that each expected frame
// can be worked out by hand. A cycle is 2^30 phase units, and a quarter step reads phases 0, 1/4,
// 1/2 and 3/4 before wrapping. The tests go from width and defaults to noise mixing, read offsets
// and sync, mixing block calls with single frames because both continue from the same phase.
constexpr std::int64_t kQuarter = std::int64_t{1} << 28;

// Advances m by n frames, so a later read continues from there and not from phase 0.
std::vector<double> render(MOscPulse& m, std::size_t n) {
  std::vector<double> out(n);
  m.Samples(out.data(), 0, static_cast<std::int64_t>(n));
  return out;
}

// The high part is phase < width, strictly: at width 0.125 the second frame, at phase 0.125, is
// already low, while 0.126 keeps it high. Widths past either end give a constant level.
TEST(MOscPulseTest, WidthSetsTheHighFractionOfTheCycle) {
  struct Case {
    double width;
    std::vector<double> pattern;  // eight frames at an eighth of a cycle each
  };
  const Case cases[] = {
      {0.5, {1, 1, 1, 1, -1, -1, -1, -1}},      {0.25, {1, 1, -1, -1, -1, -1, -1, -1}},
      {0.125, {1, -1, -1, -1, -1, -1, -1, -1}}, {0.126, {1, 1, -1, -1, -1, -1, -1, -1}},
      {1.0, {1, 1, 1, 1, 1, 1, 1, 1}},          {2.0, {1, 1, 1, 1, 1, 1, 1, 1}},
      {0.0, {-1, -1, -1, -1, -1, -1, -1, -1}},  {-0.5, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    auto m = NewMOscPulse();
    m->SetPWM(c.width);
    m->SetFreqShift(kQuarter / 2);
    // Sixteen frames are two cycles, so the wrap is covered too.
    const std::vector<double> out = render(*m, 16);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], c.pattern[i % 8]) << "width " << c.width << " frame " << i;
    }
  }
}

TEST(MOscPulseTest, DefaultIsASquareWithoutNoise) {
  auto m = NewMOscPulse();
  EXPECT_EQ(m->pwm, 536870912);
  EXPECT_FALSE(m->mix);
  EXPECT_EQ(m->modNoise, nullptr);
  m->SetFreqShift(kQuarter);
  const std::vector<double> out = render(*m, 8);
  EXPECT_EQ(out, (std::vector<double>{1, 1, -1, -1, 1, 1, -1, -1}));
}

// The noise has its own phase, which moves one entry per low frame: frames 2, 3, 6 and 7 read
// entries 0 to 3, and the high frames skip none.
TEST(MOscPulseTest, MixingFillsTheLowHalfWithNoiseThatAdvancesOnlyThere) {
  auto noise = NewMOscNoise();
  auto m = NewMOscPulse();
  m->SetNoise(noise.get());
  m->SetMIX(true);
  m->SetFreqShift(kQuarter);
  const std::vector<double> out = render(*m, 8);
  const std::vector<double> expected = {1, 1, MOscNoise::TableEntry(0), MOscNoise::TableEntry(1),
                                        1, 1, MOscNoise::TableEntry(2), MOscNoise::TableEntry(3)};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(noise->Phase(), 4);

  // Frame by frame gives the same, continuing where the block stopped.
  EXPECT_EQ(m->NextSample(), 1.0);
  EXPECT_EQ(m->NextSample(), 1.0);
  EXPECT_EQ(m->NextSample(), MOscNoise::TableEntry(4));
}

TEST(MOscPulseTest, MixingWithoutANoiseSourceStaysLow) {
  auto m = NewMOscPulse();
  m->SetMIX(true);
  m->SetFreqShift(kQuarter);
  EXPECT_EQ(render(*m, 4), (std::vector<double>{1, 1, -1, -1}));
  // Four quarter steps bring the phase back to 0, hence high.
  EXPECT_EQ(m->NextSampleOfs(0), 1.0);
}

TEST(MOscPulseTest, OffsetMovesTheComparisonAndTheNoiseReadButNotThePhase) {
  auto noise = NewMOscNoise();
  auto m = NewMOscPulse();
  m->SetNoise(noise.get());
  m->SetFreqShift(kQuarter);
  // Phase 0 read at half a cycle: low.
  EXPECT_EQ(m->NextSampleOfs(2 * kQuarter), -1.0);
  EXPECT_EQ(m->Phase(), kQuarter);
  // Phase 2^28 read a half cycle back wraps to 3/4: low; with mixing the
  // noise is read with the same offset (shifted left 14 bits).
  m->SetMIX(true);
  // The shifted offset is -2^43, whose low 16 bits are zero, so the noise is read at entry 0.
  EXPECT_EQ(m->NextSampleOfs(-2 * kQuarter),
            MOscNoise::TableEntry((-2 * kQuarter * 16384) & 0xFFFF));
  EXPECT_EQ(noise->Phase(), 1);
  EXPECT_EQ(m->NextSampleOfs(-2 * kQuarter), 1.0);  // phase 1/2 read at 0
}

TEST(MOscPulseTest, SyncInRestartsAndSyncOutMarksEachNewCycle) {
  auto m = NewMOscPulse();
  m->SetFreqShift(kQuarter);
  // The flag on frame 3 takes effect before that frame is read: it is high, where an unsynced
  // pulse would be at 3/4 and low.
  bool in[8] = {false, false, false, true, false, false, false, false};
  std::vector<double> out(8);
  m->SamplesWithSyncIn(out.data(), in, 0, 8);
  EXPECT_EQ(out, (std::vector<double>{1, 1, -1, 1, 1, -1, -1, 1}));

  auto master = NewMOscPulse();
  master->SetFreqShift(kQuarter);
  bool sync[8];
  master->SamplesWithSyncOut(out.data(), sync, 0, 8);
  // The mark falls on the frame whose step completes the cycle, not on the first frame of the next
  // one.
  const bool expected[8] = {false, false, false, true, false, false, false, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sync[i], expected[i]) << i;
}

}  // namespace
}  // namespace orvello
