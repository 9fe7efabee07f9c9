// Tests of the envelopes: points, release and levels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orvello/menvelope/MEnvelope.h"

namespace orvello {
namespace {

constexpr double kUnit = 1.0 / 127.0;  // one MML time unit / level step

// Seconds that truncate to exactly n samples (half a sample of margin).
double secondsFor(double n) {
  // Without the margin, n / 44100.0 * 44100.0 could round to just under n and truncate to n - 1.
  // Release times are not truncated, so there the half sample remains: secondsFor(1000) gives a
  // release time of 1000.5.
  return (n + 0.5) / 44100.0;
}

// Moves the envelope on by n samples. Element k is the level after k + 1 steps, so an attack of
// 100 samples from zero starts at 0.01 and not at 0.
std::vector<double> advance(MEnvelope& e, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(e.NextAmplitudeLinear());
  return out;
}

TEST(MEnvelopeVolumeTable, RowsFollowLinear48And96DecibelLaws) {
  MEnvelope::Boot();
  MEnvelope::Boot();  // a second call must not disturb the table
  const auto& t = MEnvelope::VolumeTable();
  for (int mode = 0; mode < 3; ++mode) {
    // Index 0 is exact silence, not the value of the decibel law, which would give 10^-2.4, about
    // 0.004, in the 48 dB row.
    EXPECT_EQ(t[mode][0], 0.0) << mode;
    EXPECT_EQ(t[mode][255], 1.0) << mode;
  }
  EXPECT_EQ(t[0][51], 51.0 / 255.0);
  // Independent decimal values of 10^((i - 255) x 2.4/255) and x 4.8/255.
  EXPECT_NEAR(t[1][127], 0.0624157391060166, 1e-15);
  EXPECT_NEAR(t[2][127], 0.00389572448815033, 1e-16);
  EXPECT_NEAR(t[1][1], 0.00406828870286361, 1e-16);
  EXPECT_NEAR(t[2][1], 1.65509729698477e-05, 1e-18);
  // Rising steps; the 96 dB row is the square of the 48 dB row.
  for (int i = 2; i < 256; ++i) {
    EXPECT_GT(t[1][i], t[1][i - 1]) << i;
    EXPECT_NEAR(t[2][i], t[1][i] * t[1][i], t[2][i] * 1e-13) << i;
  }
}

TEST(MEnvelope, NewEnvelopeIsIdleWithTruncatedChain) {
  // The channel's amplitude envelope.
  MEnvelope e(0, 60 * kUnit, 30 * kUnit, 1 * kUnit);
  // An envelope that is not playing also counts as releasing; the same pair of answers comes back
  // when a release has run out.
  EXPECT_FALSE(e.IsPlaying());
  EXPECT_TRUE(e.IsReleasing());
  ASSERT_NE(e.envelopePoint, nullptr);
  // The chain opens with a start point that holds the level the attack ramps from, so the attack
  // is the second node and the decay the third.
  const MEnvelopePoint* attack = e.envelopePoint->Next.get();
  ASSERT_NE(attack, nullptr);
  const MEnvelopePoint* decay = attack->Next.get();
  ASSERT_NE(decay, nullptr);
  EXPECT_EQ(decay->Next, nullptr);
  EXPECT_EQ(e.envelopeLastPoint.get(), decay);
  EXPECT_EQ(attack->Time, 0);
  EXPECT_EQ(attack->Level, 1.0);
  EXPECT_EQ(decay->Time, 20834);  // 60/127 s = 20834.6 samples, truncated
  EXPECT_EQ(decay->Level, 30 * kUnit);
  EXPECT_DOUBLE_EQ(e.releaseTime, 44100.0 / 127.0);
}

TEST(MEnvelope, IdleEnvelopeGivesSilenceWithoutCountingTime) {
  auto e = NewMEnvelope(0, secondsFor(100), 0.5, secondsFor(10));
  e->TriggerEnvelope(true);
  e->SoundOff();
  for (double v : advance(*e, 5)) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(e->timeInSamples, 0);
  std::vector<double> buf(8, 0.75);
  e->AmpSamplesLinear(buf.data(), 0, 8, 1.0);
  e->AmpSamplesNonLinear(buf.data(), 0, 8, 1.0, 1);
  for (double v : buf) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(e->timeInSamples, 0);
}

TEST(MEnvelope, AttackZeroStartsAtFullLevelThenDecaysToSustain) {
  const double sustain = 0.25;
  MEnvelope e(0, secondsFor(463), sustain, 0);
  e.TriggerEnvelope(true);
  const auto v = advance(e, 463 + 500);
  EXPECT_EQ(v[0], 1.0);
  const double slope = (1.0 - sustain) / 463.0;
  // Sample 0 takes the peak from the zero-length attack, then the decay falls by 0.75 / 463 a
  // sample. Rounding is tolerated on the ramp, but from sample 463 on the last point's level is
  // held exactly.
  for (int k = 1; k < 463; ++k) ASSERT_NEAR(v[k], 1.0 - k * slope, 1e-12) << k;
  for (int k = 463; k < static_cast<int>(v.size()); ++k) ASSERT_EQ(v[k], sustain) << k;
  EXPECT_TRUE(e.IsPlaying());
}

TEST(MEnvelope, AttackRampReachesExactlyOneAfterItsLength) {
  MEnvelope e(secondsFor(100), secondsFor(50), 0.5, 0);
  e.TriggerEnvelope(true);
  const auto v = advance(e, 151);
  EXPECT_DOUBLE_EQ(v[0], 0.01);
  EXPECT_NEAR(v[49], 0.5, 1e-12);
  // The step that moves on to the next segment yields the point's level itself, hence the exact
  // comparison. The decay then loses 0.01 a sample, so 25 steps later the level is 0.75.
  EXPECT_EQ(v[100], 1.0);
  EXPECT_NEAR(v[125], 0.75, 1e-12);
  EXPECT_EQ(v[150], 0.5);
}

TEST(MEnvelope, ZeroLengthSegmentsArePassedWithinOneSample) {
  // Attack 0 and decay 0 give infinite slopes that must never be used.
  MEnvelope e(0, 0, 0.3, 0);
  e.AddPoint(secondsFor(10), 0.8);
  e.AddPoint(0, 0.1);
  e.TriggerEnvelope(true);
  const auto v = advance(e, 14);
  // The first call passes the peak 1.0 and lands on 0.3. The rise adds 0.05 a sample, giving 0.55
  // at index 5. At index 10 the zero-length point puts 0.1 in place of 0.8.
  EXPECT_EQ(v[0], 0.3);
  EXPECT_NEAR(v[5], 0.55, 1e-12);
  EXPECT_EQ(v[10], 0.1);
  EXPECT_EQ(v[13], 0.1);
  for (double x : v) EXPECT_TRUE(std::isfinite(x));
}

struct DefaultReleaseCase {
  double release;
};

class MEnvelopeDefaultRelease : public ::testing::TestWithParam<DefaultReleaseCase> {};

// A release of zero or less is replaced by 1/127 s, about 347.24 samples. From level 1.0, 347
// steps leave about 0.0007; the 348th would go below zero, so it gives 0.0 and ends the note.
TEST_P(MEnvelopeDefaultRelease, LastsOneTimeUnitAndEndsOnThe348thSample) {
  MEnvelope e(0, 0, 1.0, GetParam().release);
  EXPECT_DOUBLE_EQ(e.releaseTime, 347.244094488189);
  e.TriggerEnvelope(true);
  EXPECT_EQ(e.NextAmplitudeLinear(), 1.0);
  e.ReleaseEnvelope();
  const auto v = advance(e, 348);
  EXPECT_NEAR(v[0], 1.0 - 1.0 / 347.244094488189, 1e-15);
  for (int k = 0; k < 347; ++k) ASSERT_GT(v[k], 0.0) << k;
  EXPECT_EQ(v[347], 0.0);
  EXPECT_FALSE(e.IsPlaying());
  EXPECT_TRUE(e.IsReleasing());
}

INSTANTIATE_TEST_SUITE_P(ZeroOrNegative, MEnvelopeDefaultRelease,
                         ::testing::Values(DefaultReleaseCase{0.0}, DefaultReleaseCase{-0.5}));

class MEnvelopeReleaseFrom : public ::testing::TestWithParam<int> {};

// ReleaseEnvelope sets the step to the current level divided by the release time, so a quieter
// start falls more slowly and does not end sooner. From 0.1, 200 steps leave 0.1 x 0.5 / 200.5,
// and step 201 reaches zero.
TEST_P(MEnvelopeReleaseFrom, MidAttackFallsToZeroInTheFullReleaseTime) {
  // Release 200.5 samples: reaches zero on sample 201 whatever the start level.
  MEnvelope e(secondsFor(1000), 0, 1.0, 200.5 / 44100.0);
  e.TriggerEnvelope(true);
  advance(e, GetParam());
  const double from = e.currentVal;
  EXPECT_NEAR(from, GetParam() / 1000.0, 1e-12);
  e.ReleaseEnvelope();
  EXPECT_DOUBLE_EQ(e.releaseStep, from / 200.5);
  const auto v = advance(e, 201);
  EXPECT_DOUBLE_EQ(v[0], from - from / 200.5);
  for (int k = 0; k < 200; ++k) ASSERT_GT(v[k], 0.0) << k;
  EXPECT_EQ(v[200], 0.0);
  EXPECT_FALSE(e.IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(AttackSamples, MEnvelopeReleaseFrom, ::testing::Values(100, 500, 999));

// Without zeroStart the trigger writes the current level into the start point, and the full attack
// length covers what is left: from 0.5 the first of 100 steps gives 0.505. With zeroStart it gives
// 0.01.
TEST(MEnvelope, RetriggerContinuesFromCurrentLevelUnlessZeroStart) {
  auto halfReleased = [] {
    auto e = NewMEnvelope(secondsFor(100), 0, 1.0, 100.0 / 44100.0);
    e->TriggerEnvelope(true);
    advance(*e, 100);  // at full level
    e->ReleaseEnvelope();
    advance(*e, 50);
    return e;
  };
  auto cont = halfReleased();
  const double level = cont->currentVal;
  EXPECT_NEAR(level, 0.5, 1e-12);
  cont->TriggerEnvelope(false);
  EXPECT_EQ(cont->envelopePoint->Level, level);
  EXPECT_DOUBLE_EQ(cont->NextAmplitudeLinear(), level + (1.0 - level) / 100.0);

  auto zero = halfReleased();
  zero->TriggerEnvelope(true);
  EXPECT_EQ(zero->envelopePoint->Level, 0.0);
  EXPECT_DOUBLE_EQ(zero->NextAmplitudeLinear(), 0.01);

  // SoundOff silences at once but keeps the level for the next trigger.
  auto off = halfReleased();
  off->SoundOff();
  EXPECT_FALSE(off->IsPlaying());
  EXPECT_EQ(off->currentVal, level);
  EXPECT_EQ(off->NextAmplitudeLinear(), 0.0);
  off->TriggerEnvelope(false);
  EXPECT_DOUBLE_EQ(off->NextAmplitudeLinear(), level + (1.0 - level) / 100.0);
}

struct RedefineCase {
  int elapsed;      // samples since the trigger when the definition changes
  double expected;  // level in the new chain at that position
  double nextStep;  // change over the following sample
};

class MEnvelopeRedefine : public ::testing::TestWithParam<RedefineCase> {};

// SetAttack begins a new chain, AddPoint extends it, and SetRelease closes it and moves the
// running note to its elapsed time in that chain, so SetRelease has to come last. The elapsed
// count is kept.
TEST_P(MEnvelopeRedefine, ContinuesAtTheElapsedPositionOfTheNewChain) {
  MEnvelope e(0, secondsFor(1000), 0.5, 0);
  e.TriggerEnvelope(false);
  advance(e, GetParam().elapsed);
  // New definition: attack 200, then 400 samples down to 0.2, release.
  e.SetAttack(secondsFor(200));
  e.AddPoint(secondsFor(400), 0.2);
  e.SetRelease(secondsFor(30));
  EXPECT_NEAR(e.currentVal, GetParam().expected, 1e-12);
  const double before = e.currentVal;
  EXPECT_NEAR(e.NextAmplitudeLinear() - before, GetParam().nextStep, 1e-12);
  EXPECT_EQ(e.timeInSamples, GetParam().elapsed + 1);
}

// The new chain rises to 1.0 over 200 samples and falls to 0.2 over 400. Position 100 is halfway
// up the attack, 300 is a quarter down the fall (1.0 - 0.8 x 100 / 400 = 0.8), and 700 lies past
// the end at 600, where 0.2 is held.
INSTANTIATE_TEST_SUITE_P(Positions, MEnvelopeRedefine,
                         ::testing::Values(RedefineCase{100, 0.5, 1.0 / 200.0},
                                           RedefineCase{300, 0.8, -0.8 / 400.0},
                                           RedefineCase{700, 0.2, 0.0}));

TEST(MEnvelope, ReplacedChainStaysValidWhileTheNoteWalksIt) {
  // Without a closing SetRelease the running note keeps walking its old
  // chain; that chain must outlive the replacement (checked under ASan).
  MEnvelope e(0, secondsFor(300), 0.4, 0);
  // Gets the same calls except the redefinition, so it shows what the old chain gives. The walk of
  // 410 samples passes the end of the 300-sample decay and so covers the hold too.
  MEnvelope twin(0, secondsFor(300), 0.4, 0);
  e.TriggerEnvelope(true);
  twin.TriggerEnvelope(true);
  advance(e, 10);
  advance(twin, 10);
  e.SetAttack(secondsFor(5));
  e.AddPoint(secondsFor(5), 0.9);
  const auto got = advance(e, 400);
  const auto want = advance(twin, 400);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
  // The next trigger walks the new chain.
  e.TriggerEnvelope(true);
  EXPECT_DOUBLE_EQ(e.NextAmplitudeLinear(), 0.2);
}

TEST(MEnvelope, SetReleaseOutsideARunningNoteOnlySetsTheTime) {
  MEnvelope e(0, secondsFor(100), 0.5, 0);
  e.TriggerEnvelope(true);
  advance(e, 50);
  e.ReleaseEnvelope();
  advance(e, 3);
  const double level = e.currentVal;
  // ReleaseEnvelope has already fixed the step, so the release under way keeps its pace although
  // releaseTime changes to 1000.5.
  const double step = e.releaseStep;
  e.SetAttack(secondsFor(10));
  e.SetRelease(secondsFor(1000));
  EXPECT_EQ(e.currentVal, level);
  EXPECT_DOUBLE_EQ(e.NextAmplitudeLinear(), level - step);
  EXPECT_DOUBLE_EQ(e.releaseTime, 1000.5);
}

TEST(MEnvelope, AmpSamplesLinearScalesTheRangeAndZeroesAfterTheRelease) {
  MEnvelope e(secondsFor(40), secondsFor(40), 0.5, 30.0 / 44100.0);
  MEnvelope twin(secondsFor(40), secondsFor(40), 0.5, 30.0 / 44100.0);
  const double amp = 0.8;
  std::vector<double> buf(300);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = 0.5 + 0.001 * static_cast<double>(i);
  const std::vector<double> in = buf;
  e.TriggerEnvelope(true);
  twin.TriggerEnvelope(true);
  e.AmpSamplesLinear(buf.data(), 10, 100, amp);
  e.ReleaseEnvelope();
  e.AmpSamplesLinear(buf.data(), 100, 290, amp);
  for (std::size_t i = 0; i < buf.size(); ++i) {
    if (i < 10 || i >= 290) {
      ASSERT_EQ(buf[i], in[i]) << i;
      continue;
    }
    // twin steps for the amplified samples and not for the ten before them. At sample 125 the
    // release has taken 26 of its 30 steps, which leaves a level of about 0.07.
    if (i == 100) twin.ReleaseEnvelope();
    const double want = twin.IsPlaying() ? in[i] * (twin.NextAmplitudeLinear() * amp) : 0.0;
    ASSERT_EQ(buf[i], want) << i;
  }
  EXPECT_EQ(buf[200], 0.0);  // the release of 30 samples ended near 130
  EXPECT_GT(buf[125], 0.0);
}

struct NonLinearCase {
  double level;
  std::int64_t volMode;
  double gain;  // expected table gain (before amp)
};

class MEnvelopeNonLinear : public ::testing::TestWithParam<NonLinearCase> {};

TEST_P(MEnvelopeNonLinear, GainFollowsTheTableIndexOfTheLevel) {
  const auto c = GetParam();
  // With attack and decay both zero the first sample already stands at c.level, so a single sample
  // checks one table lookup.
  MEnvelope e(0, 0, c.level, 0);
  e.TriggerEnvelope(true);
  double sample = 0.8;
  e.AmpSamplesNonLinear(&sample, 0, 1, 0.5, c.volMode);
  EXPECT_NEAR(sample, c.gain * 0.5 * 0.8, 1e-15) << c.level << " mode " << c.volMode;
  EXPECT_TRUE(e.IsPlaying());
}

// Levels beyond the table fall to index 0, silence, and not to the loudest entry: 3.0 gives 765.
// Indexes are truncated, so 0.5 in mode 0 gives 127 / 255 and not 0.5.
INSTANTIATE_TEST_SUITE_P(
    Levels, MEnvelopeNonLinear,
    ::testing::Values(NonLinearCase{1.0, 1, 1.0}, NonLinearCase{1.0, 2, 1.0},
                      NonLinearCase{0.5, 1, 0.0624157391060166},   // index 127
                      NonLinearCase{0.5, 2, 0.00389572448815033},  // index 127
                      NonLinearCase{255.5 / 255.0, 1, 1.0},        // still index 255
                      NonLinearCase{256.0 / 255.0, 1, 0.0},        // index 256: silent
                      NonLinearCase{3.0, 2, 0.0},                  // far above: silent
                      NonLinearCase{0.5 / 255.0, 1, 0.0},          // index 0: silent
                      NonLinearCase{-0.5, 1, 0.0},                 // negative: clamped to 0
                      NonLinearCase{0.5, 7, 0.00389572448815033},  // mode clamped to 2
                      NonLinearCase{0.5, -1, 127.0 / 255.0}));     // mode clamped to 0

TEST(MEnvelope, FullLevelInNonLinearModeGivesExactlyAmp) {
  MEnvelope e(0, 0, 1.0, 0);
  e.TriggerEnvelope(true);
  double s[2] = {0.8, -0.25};
  e.AmpSamplesNonLinear(s, 0, 2, 0.5, 1);
  // Entry 255 is exactly 1.0 and halving these values is exact, so no tolerance is needed.
  EXPECT_EQ(s[0], 0.4);
  EXPECT_EQ(s[1], -0.125);
}

TEST(MEnvelope, AbsurdTimesSaturateInsteadOfOverflowing) {
  MEnvelope e(1e300, std::numeric_limits<double>::quiet_NaN(), 0.5, 0);
  // 1e300 times 44100 does not fit 64 bits and casting it would be undefined, so the time is held
  // at the maximum; NaN becomes 0. The first step is then about 1 / 9.2e18, still above zero.
  EXPECT_EQ(e.envelopePoint->Next->Time, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(e.envelopeLastPoint->Time, 0);
  e.TriggerEnvelope(true);
  const double v = e.NextAmplitudeLinear();
  EXPECT_GT(v, 0.0);
  EXPECT_LT(v, 1e-15);
}

TEST(MEnvelope, VeryLongChainIsReleasedWithoutDeepRecursion) {
  auto e = NewMEnvelope(0, 0, 0, 0);
  for (int i = 0; i < 1000000; ++i) e->AddPoint(0, 0.5);
  e->TriggerEnvelope(true);
  // This one call passes over a million zero-length segments and yields the last point's level.
  EXPECT_EQ(e->NextAmplitudeLinear(), 0.5);
  e.reset();  // would overflow the stack with recursive destruction
}

}  // namespace
}  // namespace orvello
