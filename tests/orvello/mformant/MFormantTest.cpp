// Tests of the vowel filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "orvello/mformant/MFormant.h"

namespace orvello {
namespace {

// The length must be at least 1, because the first element is written without a check.
std::vector<double> impulse(std::size_t n) {
  std::vector<double> v(n, 0.0);
  v[0] = 1.0;
  return v;
}

// Despite the name this is a sine of 0.05 radians per sample, about 126 samples to a cycle,
// starting at 0.
std::vector<double> ramp(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(0.05 * static_cast<double>(i));
  return v;
}

void runAll(MFormant& f, std::vector<double>& x) {
  f.Run(x.data(), 0, static_cast<std::int64_t>(x.size()));
}

TEST(MFormant, DisabledLeavesSamplesUntouched) {
  auto f = NewMFormant();
  EXPECT_FALSE(f->power);
  const auto in = ramp(64);
  auto x = in;
  runAll(*f, x);
  EXPECT_EQ(x, in);
  // As long as the formant is off it does not report silence, even with an empty history.
  EXPECT_FALSE(f->CheckToSilence());

  // Disabling an active formant clears its ringing and keeps the vowel.
  f->SetVowel(3);
  // SetVowel has also switched the formant on. The samples still hold the sine, because the
  // disabled run left them alone, so this run fills the history.
  runAll(*f, x);
  ASSERT_NE(f->m0, 0.0);
  f->Disable();
  EXPECT_FALSE(f->power);
  EXPECT_EQ(f->vowel, 3);
  for (double m : {f->m0, f->m1, f->m5, f->m9}) EXPECT_EQ(m, 0.0);
  x = in;
  runAll(*f, x);
  EXPECT_EQ(x, in);
}

TEST(MFormant, VowelOutsideTheTableLeavesSamplesAndHistoryUntouched) {
  for (std::int64_t v : {5, -1, 100}) {
    MFormant f;
    f.SetVowel(v);
    // The value 0.25 is a marker: had the filter run, the history would have shifted, moving it
    // out of m3 and putting an output into m0.
    f.m3 = 0.25;
    const auto in = ramp(32);
    auto x = in;
    runAll(f, x);
    EXPECT_EQ(x, in) << v;
    EXPECT_EQ(f.m3, 0.25) << v;
    EXPECT_EQ(f.m0, 0.0) << v;
  }
}

TEST(MFormant, SilenceFromAnEmptyHistoryStaysExactlyZero) {
  for (std::int64_t v = 0; v < MFormant::kVowels; ++v) {
    MFormant f;
    f.SetVowel(v);
    std::vector<double> x(128, 0.0);
    runAll(f, x);
    for (double y : x) ASSERT_EQ(y, 0.0) << v;
    EXPECT_TRUE(f.CheckToSilence()) << v;
  }
}

TEST(MFormant, ImpulseIntoVowelAGivesTheInputGainThenItsFirstEcho) {
  MFormant f;
  f.SetVowel(0);
  auto x = impulse(3);
  runAll(f, x);
  // Each output is c0 times the input plus the earlier outputs weighted by c1 to c10, with m0 the
  // newest of them. The second output is thus c1 * c0, and the third c1 * x[1] + c2 * x[0], about
  // 0.00035. The third sums two rounded products, so it is compared with a small tolerance.
  EXPECT_EQ(x[0], 8.11044e-06);
  EXPECT_EQ(x[1], 8.11044e-06 * 8.943665402);
  EXPECT_DOUBLE_EQ(x[2], 8.943665402 * x[1] - 36.83889529 * x[0]);
  EXPECT_EQ(f.m0, x[2]);
  EXPECT_EQ(f.m1, x[1]);
  EXPECT_EQ(f.m2, x[0]);
}

struct VowelCase {
  std::int64_t vowel;
  double inputGain;  // c0
  double firstEcho;  // c1
  // For a constant input of 1 the output settles where y = c0 + (c1 + ... + c10) * y, which gives
  // this quotient.
  double dcGain;     // c0 / (1 - (c1 + ... + c10)), worked out exactly
};

class MFormantVowel : public ::testing::TestWithParam<VowelCase> {};

TEST_P(MFormantVowel, RingsThenDecaysAndSettlesAtItsDirectCurrentGain) {
  const auto c = GetParam();
  MFormant f;
  f.SetVowel(c.vowel);
  auto x = impulse(44100);
  runAll(f, x);
  EXPECT_EQ(x[0], c.inputGain);
  EXPECT_EQ(x[1], c.inputGain * c.firstEcho);
  double peak = 0.0;
  for (double y : x) {
    ASSERT_TRUE(std::isfinite(y));
    peak = std::max(peak, std::abs(y));
  }
  EXPECT_GT(peak, 1000.0 * c.inputGain);  // a resonance, not a plain gain
  // After 44100 samples the ringing has decayed below the silence bound. A constant input, as used
  // next, keeps the history filled, so the formant must not report silence there.
  EXPECT_TRUE(f.CheckToSilence());

  MFormant step;
  step.SetVowel(c.vowel);
  std::vector<double> ones(30000, 1.0);
  runAll(step, ones);
  EXPECT_NEAR(ones.back(), c.dcGain, 1e-6);
  EXPECT_FALSE(step.CheckToSilence());
}

INSTANTIATE_TEST_SUITE_P(
    Vowels, MFormantVowel,
    ::testing::Values(VowelCase{0, 8.11044e-06, 8.943665402, 1.00838493099589705},
                      VowelCase{1, 4.36215e-06, 8.90438318, 1.00905621096460791},
                      VowelCase{2, 3.33819e-06, 8.893102966, 1.02555760368663594},
                      VowelCase{3, 1.13572e-06, 8.994734087, 1.01858295964125561},
                      VowelCase{4, 4.09431e-07, 8.997322763, 1.03131234256926952}));

TEST(MFormant, OutputIsSummedLeftToRight) {
  MFormant f;
  f.SetVowel(0);
  // A history whose terms cancel heavily, so the order of summation shows.
  double hist[10] = {1e10, 0.1, 0.7, -0.3, 0.9, 0.123456789, -0.55, 0.31, 2.0, -1.7};
  double* m[10] = {&f.m0, &f.m1, &f.m2, &f.m3, &f.m4, &f.m5, &f.m6, &f.m7, &f.m8, &f.m9};
  for (int k = 0; k < 10; ++k) *m[k] = hist[k];
  const double c[11] = {8.11044e-06,  8.943665402, -36.83889529, 92.01697887,
                        -154.337906,  181.6233289, -151.8651235, 89.09614114,
                        -35.10298511, 8.388101016, -0.923313471};
  const double x = 0.37;
  double leftToRight = c[0] * x;
  // The first history term is about 8.9e10, where doubles lie about 1.5e-5 apart. Added from the
  // left, the later terms are rounded to that spacing one by one; added from the right, they are
  // summed finely first. Reordering the sum in Run would change its last bits.
  for (int k = 0; k < 10; ++k) leftToRight += c[k + 1] * hist[k];
  double rightToLeft = 0.0;
  for (int k = 9; k >= 0; --k) rightToLeft += c[k + 1] * hist[k];
  rightToLeft += c[0] * x;
  ASSERT_NE(leftToRight, rightToLeft);  // the fixture discriminates
  double s = x;
  f.Run(&s, 0, 1);
  EXPECT_EQ(s, leftToRight);
}

TEST(MFormant, VowelChangeKeepsTheHistoryAndRangesFormOneSignal) {
  const auto in = ramp(600);
  MFormant whole;
  whole.SetVowel(1);
  auto x = in;
  whole.Run(x.data(), 0, 300);
  whole.SetVowel(4);
  whole.Run(x.data(), 300, 600);

  MFormant parts;
  parts.SetVowel(1);
  auto y = in;
  parts.Run(y.data(), 0, 150);
  parts.Run(y.data(), 150, 300);
  parts.SetVowel(4);
  // The newest output sits in m0 after a run, so it equals the last sample written, and the new
  // vowel goes on from it.
  EXPECT_EQ(parts.m0, y[299]);  // switching did not clear the ringing
  parts.Run(y.data(), 300, 301);
  parts.Run(y.data(), 301, 600);
  // Exact equality shows that neither the split points nor the one-sample range at 300 alter the
  // signal.
  EXPECT_EQ(x, y);

  // Reset clears the history only.
  parts.Reset();
  EXPECT_TRUE(parts.power);
  EXPECT_EQ(parts.vowel, 4);
  // The vowel and power survive a Reset, so the formant can go on filtering without another
  // SetVowel.
  EXPECT_TRUE(parts.CheckToSilence());
}

}  // namespace
}  // namespace orvello
