// Tests of the voice filter: modes, cut-off and its envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfilter/MFilter.h"

namespace orvello {
namespace {

constexpr double kRate = 44100.0;
// The index counts 1200 steps to the octave, as the limit cases further down show: index 12799 is
// 5899 steps, or 4.92 octaves, above the note, which takes a key of 10 Hz to 301 Hz.
constexpr std::int64_t kAtNote = 6900;  // cut-off index of the note's own frequency

// Seconds that truncate to exactly n samples.
double secondsFor(double n) {
  // The extra half sample keeps rounding in the division and the later multiplication from landing
  // just below n. For n = 300 the product is near 300.5 and truncates to 300, where 300 / 44100 *
  // 44100 might come out below 300 and lose a sample.
  return (n + 0.5) / kRate;
}

// The phase starts at zero, so the first sample is exactly 0.
std::vector<double> sine(double hz, double amp, std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = amp * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
  }
  return v;
}

// Gain in dB of out against in over the second half (past the transient).
double gainDb(const std::vector<double>& in, const std::vector<double>& out) {
  double ein = 0.0;
  double eout = 0.0;
  // For the 8820 samples used here, the second half is 4410 samples or 0.1 s. That is a whole
  // number of cycles for the tones measured, five of them even at 50 Hz, so no partial cycle
  // distorts the sums. The input must not be silent there, or the ratio divides by zero.
  for (std::size_t i = in.size() / 2; i < in.size(); ++i) {
    ein += in[i] * in[i];
    eout += out[i] * out[i];
  }
  return 10.0 * std::log10(eout / ein);
}

// An envelope that is never triggered: it yields 0 and never advances.
MEnvelope idleEnvelope() {
  return MEnvelope(0, 0, 0, 0);
}

// A triggered envelope that holds level 1.
MEnvelope fullEnvelope() {
  MEnvelope e(0, 0, 1.0, 0);
  e.TriggerEnvelope(true);
  return e;
}

MFilter filterWith(std::int64_t sw) {
  MFilter f;
  f.SetSwitch(sw);
  return f;
}

// The samples are taken by value because Run filters in place, which leaves the caller's input
// intact for comparison. Each call starts a new filter with empty state, but the envelope is
// passed by reference and keeps its position from one call to the next.
std::vector<double> render(std::int64_t sw, std::vector<double> x, MEnvelope& env, std::int64_t frq,
                           double amt, double res, double key) {
  MFilter f = filterWith(sw);
  f.Run(x.data(), 0, static_cast<std::int64_t>(x.size()), env, frq, amt, res, key);
  return x;
}

class MFilterOff : public ::testing::TestWithParam<std::int64_t> {};

// The envelope is triggered and both amount and resonance are non-zero, so a filter that ran by
// mistake would change something. An inactive filter does not report silence, although its state
// is all zero: its output is the input, about which its state says nothing.
TEST_P(MFilterOff, LeavesSamplesAndEnvelopeUntouched) {
  MFilter f = filterWith(GetParam());
  MEnvelope env(0, 1.0, 0, 0);
  env.TriggerEnvelope(true);
  const auto in = sine(440, 0.5, 64);
  auto x = in;
  f.Run(x.data(), 0, 64, env, kAtNote, 5000, 0.5, 440);
  EXPECT_EQ(x, in);
  EXPECT_EQ(env.timeInSamples, 0);
  EXPECT_FALSE(f.CheckToSilence());
}

// Only the switches 1, -1, 2 and -2 select a filter. The values here are the off position and the
// nearest values outside that range, plus a distant one.
INSTANTIATE_TEST_SUITE_P(Switches, MFilterOff, ::testing::Values(0, 3, -3, 100));

struct AdvanceCase {
  std::int64_t sw;
  double amt;
  bool advances;
};

class MFilterEnvelopeAdvance : public ::testing::TestWithParam<AdvanceCase> {};

// The two-pole filter skips the envelope when the amount is negligible, whereas the ladder moves
// it on even at amount 0. A caller therefore cannot assume that the envelope's time follows the
// samples for each switch.
TEST_P(MFilterEnvelopeAdvance, SweepsEnvelopeTwoOncePerSampleOnlyWhenUsed) {
  const auto c = GetParam();
  MFilter f = filterWith(c.sw);
  MEnvelope env(0, 1.0, 0, 0);
  env.TriggerEnvelope(true);
  auto x = sine(440, 0.5, 100);
  f.Run(x.data(), 20, 100, env, kAtNote, c.amt, 0.0, 440);
  // The end of the range is exclusive: samples 20 to 99 are 80 samples, and the envelope counts
  // those, not the end position.
  EXPECT_EQ(env.timeInSamples, c.advances ? 80 : 0);
}

// The amounts place the two-pole threshold by magnitude: 1e-4 still counts as none, while 2e-4
// counts.
INSTANTIATE_TEST_SUITE_P(Amounts, MFilterEnvelopeAdvance,
                         ::testing::Values(AdvanceCase{1, 0.0, false}, AdvanceCase{-1, 0.0, false},
                                           AdvanceCase{1, 5e-5, false},
                                           AdvanceCase{-1, -1e-4, false},
                                           AdvanceCase{1, 2e-4, true},
                                           AdvanceCase{-1, -500.0, true}, AdvanceCase{2, 0.0, true},
                                           AdvanceCase{-2, 0.0, true}));

// The pass tone must stay within 1 dB of its input level, and the stop tone must fall below
// stopBelowDb. Positive switches are low-pass and negative ones high-pass, so passHz and stopHz
// swap sides of the cut-off.
struct ResponseCase {
  std::int64_t sw;
  double passHz;
  double stopHz;
  double stopBelowDb;
};

class MFilterResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(MFilterResponse, CutOffAtOneKilohertzSeparatesPassAndStopBands) {
  const auto c = GetParam();
  auto env = idleEnvelope();
  // Key 1000 Hz at index 6900 puts the cut-off at 1 kHz.
  const auto pass = sine(c.passHz, 0.25, 8820);
  const auto stop = sine(c.stopHz, 0.25, 8820);
  // With amount 0 and an untriggered envelope, the cut-off stays fixed for the whole signal.
  // Sharing env between the two renders has no effect, because it never advances.
  const double passDb = gainDb(pass, render(c.sw, pass, env, kAtNote, 0, 0, 1000));
  const double stopDb = gainDb(stop, render(c.sw, stop, env, kAtNote, 0, 0, 1000));
  EXPECT_GT(passDb, -1.0) << c.passHz << " Hz";
  EXPECT_LT(passDb, 1.0) << c.passHz << " Hz";
  EXPECT_LT(stopDb, c.stopBelowDb) << c.stopHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Filters, MFilterResponse,
                         ::testing::Values(ResponseCase{1, 200, 5000, -20},
                                           ResponseCase{-1, 10000, 50, -20},
                                           ResponseCase{2, 200, 10000, -30},
                                           ResponseCase{-2, 10000, 50, -20}));

TEST(MFilter, ResonanceLiftsTheTwoPoleLowPassAtItsCutOff) {
  auto env = idleEnvelope();
  const auto in = sine(1000, 0.25, 8820);
  // Both renders use the same input at the cut-off and differ only in resonance, so the difference
  // in gain is due to resonance alone.
  const double dry = gainDb(in, render(1, in, env, kAtNote, 0, 0.0, 1000));
  const double resonant = gainDb(in, render(1, in, env, kAtNote, 0, 0.5, 1000));
  EXPECT_LT(dry, -3.0);
  EXPECT_GT(resonant - dry, 4.0);
}

TEST(MFilter, FirstImpulseOutputFollowsEachFiltersStages) {
  // h = 2 pi fc / 44100 for fc = 1 kHz; the ladder's stages each multiply by p.
  const double h = 2.0 * std::numbers::pi * 1000.0 / kRate;
  const double q = 1.0 - h;
  const double p = h + 0.8 * h * q;
  const double p4 = p * p * p * p;
  // After four stages the ladder clips its output as x - x^3 / 6, with the sixth written as
  // 0.166667. Here p is about 0.2402 and p4 about 0.00333. The ladder's high-pass subtracts this
  // clipped value from the input.
  const double ladder = p4 - p4 * p4 * p4 * 0.166667;
  const struct {
    std::int64_t sw;
    double want;
  } cases[] = {{1, h * h}, {-1, 1.0 - h}, {2, ladder}, {-2, 1.0 - ladder}};
  for (const auto& c : cases) {
    auto env = idleEnvelope();
    const auto y = render(c.sw, {1.0, 0.0}, env, kAtNote, 0, 0.3, 1000);
    EXPECT_DOUBLE_EQ(y[0], c.want) << "sw " << c.sw;
  }
}

class MFilterFloor : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(MFilterFloor, CoefficientBelowOneOver127FreezesTheTwoPoleState) {
  const std::int64_t sw = GetParam();
  MFilter f = filterWith(sw);
  auto env = idleEnvelope();
  auto prime = sine(300, 0.5, 100);
  // This run at a normal cut-off fills the state. The check that b1 is not zero matters, because
  // freezing an empty state would prove nothing.
  f.Run(prime.data(), 0, 100, env, kAtNote, 0, 0.4, 1000);
  const double b0 = f.b0;
  const double b1 = f.b1;
  ASSERT_NE(b1, 0.0);
  // Key 50 Hz: h = 0.00712 < 1/127, so h = 0.
  const auto in = sine(700, 0.5, 50);
  auto x = in;
  f.Run(x.data(), 0, 50, env, kAtNote, 0, 0.4, 50);
  EXPECT_EQ(f.b0, b0);
  EXPECT_EQ(f.b1, b1);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // With h at 0 the stages neither take in input nor decay. The low-pass then holds its last
    // level b1, and the high-pass gives the input less the constant b0.
    ASSERT_EQ(x[i], sw == 1 ? b1 : in[i] - b0) << i;
  }
  // Key 60 Hz (h = 0.00855) is above the floor and moves the state.
  x = in;
  f.Run(x.data(), 0, 50, env, kAtNote, 0, 0.4, 60);
  EXPECT_NE(f.b1, b1);
}

INSTANTIATE_TEST_SUITE_P(TwoPole, MFilterFloor, ::testing::Values(1, -1));

struct LimitCase {
  std::int64_t sw;
  std::int64_t frq;
  double amt;  // at envelope level 1
  double key;
  std::int64_t sameAs;   // index giving identical output
  std::int64_t differs;  // neighbouring index that must differ
};

// The envelope at level 1 adds the full amount to the index, so 12000 with an amount of 1e6 goes
// far past the end and must act as 12799.
class MFilterIndexLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MFilterIndexLimits, CutOffIndexIsHeldWithinTheTable) {
  const auto c = GetParam();
  const auto in = sine(200, 0.5, 400);
  auto env = fullEnvelope();
  const auto got = render(c.sw, in, env, c.frq, c.amt, 0.5, c.key);
  auto fixed = idleEnvelope();
  EXPECT_EQ(got, render(c.sw, in, fixed, c.sameAs, 0, 0.5, c.key));
  // Equality alone would also hold if neighbouring indexes sounded the same. The difference from
  // the next index proves that the limit is the exact end of the table.
  EXPECT_NE(got, render(c.sw, in, fixed, c.differs, 0, 0.5, c.key));
}

// Combined with amounts of 1e300 these take the sum far outside the 64-bit range, so it has to be
// limited before it is turned into an integer index.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// Key 10 Hz keeps index 12799 (301 Hz) below the coefficient ceiling; key
// 20000 Hz keeps index 0 (372 Hz) above the floor.
INSTANTIATE_TEST_SUITE_P(Ends, MFilterIndexLimits,
                         ::testing::Values(LimitCase{1, 50000, 0, 10, 12799, 12798},
                                           LimitCase{1, 12000, 1e6, 10, 12799, 12798},
                                           LimitCase{2, 12000, 1e6, 10, 12799, 12798},
                                           LimitCase{-2, kMax64, 1e300, 10, 12799, 12798},
                                           LimitCase{-1, -100, 0, 20000, 0, 1},
                                           LimitCase{1, 5000, -1e6, 20000, 0, 1},
                                           LimitCase{2, kMin64, -1e300, 20000, 0, 1}));

class MFilterSilence : public ::testing::TestWithParam<std::int64_t> {};

// An active filter fed zeros from an empty state must not create even a tiny residue, whatever its
// resonance and envelope do. The comparison accepts -0.0 as zero. The same filter then gets a
// tone, to show that the report of silence ends once the state fills.
TEST_P(MFilterSilence, SilenceInGivesExactZerosAndReportsSilent) {
  MFilter f = filterWith(GetParam());
  MEnvelope env(0, 1.0, 0, 0);
  env.TriggerEnvelope(true);
  std::vector<double> x(256, 0.0);
  f.Run(x.data(), 0, 256, env, kAtNote, 3000, 1.0, 440);
  for (double v : x) ASSERT_EQ(v, 0.0);
  EXPECT_TRUE(f.CheckToSilence());
  x = sine(440, 0.5, 256);
  f.Run(x.data(), 0, 256, env, kAtNote, 3000, 0.5, 440);
  EXPECT_FALSE(f.CheckToSilence());
}

INSTANTIATE_TEST_SUITE_P(Switches, MFilterSilence, ::testing::Values(1, 2, -1, -2));

TEST(MFilter, CheckToSilenceLooksAtTheStateEachFilterUses) {
  // Pointers to members let one loop set each state variable in turn while the others stay at
  // zero.
  double MFilter::*const fields[] = {&MFilter::t1, &MFilter::t2, &MFilter::b0, &MFilter::b1,
                                     &MFilter::b2, &MFilter::b3, &MFilter::b4};
  for (std::size_t k = 0; k < std::size(fields); ++k) {
    // The two-pole filters keep their state in b0 and b1 only, so a value left in another field
    // must not hold them active. The ladder uses all seven fields.
    const bool twoPoleState = fields[k] == &MFilter::b0 || fields[k] == &MFilter::b1;
    for (std::int64_t sw : {1, -1, 2, -2}) {
      MFilter f = filterWith(sw);
      // The bound is 1e-06, and this value lies just above it.
      f.*fields[k] = 2e-06;
      const bool ladder = sw == 2 || sw == -2;
      EXPECT_EQ(f.CheckToSilence(), !(ladder || twoPoleState)) << "field " << k << " sw " << sw;
      f.*fields[k] = -1e-06;  // the bound itself counts as silent
      EXPECT_TRUE(f.CheckToSilence()) << "field " << k << " sw " << sw;
    }
  }
}

class MFilterContinuity : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(MFilterContinuity, ConsecutiveRangesFormOneSignal) {
  const std::int64_t sw = GetParam();
  const auto in = sine(330, 0.6, 500);
  // Run advances its envelope, so the two filters need one each. The first envelope stage lasts
  // 300 samples and ends inside the last range, which means that a change of stage in mid-range is
  // covered too.
  MEnvelope envA(secondsFor(300), 0, 0.2, 0);
  MEnvelope envB(secondsFor(300), 0, 0.2, 0);
  envA.TriggerEnvelope(true);
  envB.TriggerEnvelope(true);
  MFilter whole = filterWith(sw);
  MFilter parts = filterWith(sw);
  auto x = in;
  auto y = in;
  whole.Run(x.data(), 0, 500, envA, 6000, 2500, 0.7, 440);
  // Ranges are half-open and must follow each other without gaps. The middle one holds a single
  // sample, the shortest step over which state can be lost.
  for (auto [a, b] : {std::pair<std::int64_t, std::int64_t>{0, 123}, {123, 124}, {124, 500}}) {
    parts.Run(y.data(), a, b, envB, 6000, 2500, 0.7, 440);
  }
  EXPECT_EQ(x, y);
  // Two untouched signals would also be equal, so this shows that the filter did act.
  EXPECT_NE(x, in);
  EXPECT_EQ(whole.b0, parts.b0);
  EXPECT_EQ(whole.b1, parts.b1);
  EXPECT_EQ(whole.b4, parts.b4);
  EXPECT_EQ(whole.t1, parts.t1);
  EXPECT_EQ(whole.t2, parts.t2);
}

INSTANTIATE_TEST_SUITE_P(Switches, MFilterContinuity, ::testing::Values(1, 2, -1, -2));

TEST(MFilter, LadderKeepsThePreviousSecondAndThirdStageOutputs) {
  for (std::int64_t sw : {2, -2}) {
    MFilter f = filterWith(sw);
    auto env = idleEnvelope();
    auto x = sine(440, 0.5, 65);
    f.Run(x.data(), 0, 64, env, kAtNote, 0, 0.5, 440);
    const double b2 = f.b2;
    const double b3 = f.b3;
    // A run of one sample makes the old values visible: t1 and t2 must hold b3 and b2 as they
    // stood before that sample.
    f.Run(x.data(), 64, 65, env, kAtNote, 0, 0.5, 440);
    EXPECT_EQ(f.t1, b3) << sw;
    EXPECT_EQ(f.t2, b2) << sw;
  }
}

TEST(MFilter, DivergingLadderRestartsInsteadOfRingingOnInNaN) {
  // A 5 kHz full-scale square with the coefficient clamped to 1 and full
  // resonance drives the cubic clipper out of range within a few samples.
  std::vector<double> x(4000);
  // The integer division counts half periods of 4.41 samples. Samples 0 to 4 give 0 and are 1.0,
  // samples 5 to 8 give 1 and are -1.0, and so on.
  for (std::size_t n = 0; n < x.size(); ++n) x[n] = (n * 5000 * 2 / 44100) % 2 == 0 ? 1.0 : -1.0;
  for (std::int64_t sw : {2, -2}) {
    MFilter f = filterWith(sw);
    auto env = idleEnvelope();
    auto y = x;
    f.Run(y.data(), 0, static_cast<std::int64_t>(y.size()), env, 12700, 0, 1.0, 5000);
    double peak = 0.0;
    for (double v : y) {
      // The check covers each sample, since a NaN that entered the feedback would otherwise
      // persist to the end of the signal.
      ASSERT_TRUE(std::isfinite(v)) << sw;
      peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 1e6) << sw;  // the fixture really diverges
    for (double v : {f.t1, f.t2, f.b0, f.b1, f.b2, f.b3, f.b4}) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(MFilter, SetSwitchClearsTheStateAndResetKeepsTheSwitch) {
  auto f = NewMFilter();
  EXPECT_EQ(f->sw, 0);
  f->SetSwitch(2);
  auto env = idleEnvelope();
  auto x = sine(440, 0.5, 64);
  f->Run(x.data(), 0, 64, env, kAtNote, 0, 0.5, 440);
  // The state must be non-zero here, or Reset would have nothing to clear and the checks below
  // would pass regardless.
  ASSERT_NE(f->b4, 0.0);
  ASSERT_NE(f->t1, 0.0);
  f->Reset();
  EXPECT_EQ(f->sw, 2);
  EXPECT_TRUE(f->CheckToSilence());
  // This run fills the state again, so that the zeros found below come from SetSwitch and not from
  // the earlier Reset.
  f->Run(x.data(), 0, 64, env, kAtNote, 0, 0.5, 440);
  f->SetSwitch(-1);
  EXPECT_EQ(f->sw, -1);
  for (double v : {f->t1, f->t2, f->b0, f->b1, f->b2, f->b3, f->b4}) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace orvello
