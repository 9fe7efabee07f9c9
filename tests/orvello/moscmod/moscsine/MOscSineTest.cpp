// Tests of the sine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "orvello/moscmod/moscsine/MOscSine.h"

namespace orvello {
namespace {

// Reads entry index of the selected variant through the module itself.
double at(MOscSine& m, std::int64_t index) {
  // Entry 16384 becomes phase 2^28, a quarter of a cycle. The phase is set on each call because
  // reading a sample may move it.
  m.SetPhase(index << 14);
  return m.NextSample();
}

// Variant 0 is the full sine, variant 1 replaces its negative half with 0, and variant 2 takes the
// absolute value: entry 49152 gives -1, 0 and 1.
TEST(MOscSineTest, ReferencePointsOfTheThreeVariants) {
  struct Case {
    std::int64_t wave;
    std::int64_t index;
    double value;
  };
  const Case cases[] = {
      {0, 0, 0.0},     {0, 16384, 1.0}, {0, 49152, -1.0}, {1, 16384, 1.0},
      {1, 49152, 0.0}, {2, 16384, 1.0}, {2, 49152, 1.0},  {2, 0, 0.0},
  };
  auto m = NewMOscSine();
  for (const Case& c : cases) {
    m->SetWaveNo(c.wave);
    EXPECT_NEAR(at(*m, c.index), c.value, 1e-12) << "wave " << c.wave << " index " << c.index;
  }
}

TEST(MOscSineTest, TableFollowsTheAccumulatedAngleToTheLastBit) {
  constexpr double kStep = 0.00009587379924285257;
  double a = 0.0;
  int differsFromMultiplied = 0;
  for (std::int64_t i = 0; i < MOscSine::kTableSize; ++i) {
    const double s = std::sin(a);
    ASSERT_EQ(MOscSine::TableEntry(0, i), s) << i;
    ASSERT_EQ(MOscSine::TableEntry(1, i), s > 0.0 ? s : 0.0) << i;
    ASSERT_EQ(MOscSine::TableEntry(2, i), std::fabs(s)) << i;
    if (std::sin(static_cast<double>(i) * kStep) != s) ++differsFromMultiplied;
    // Added after the comparisons, so entry 0 is the sine of exactly 0 and rounding errors build
    // up in the table's own order.
    a = a + kStep;
  }
  // The accumulation is what makes the table; i * step would differ.
  EXPECT_GT(differsFromMultiplied, 0);
}

TEST(MOscSineTest, WaveNumbersAboveTheRangeSelectTheLastVariant) {
  auto m = NewMOscSine();
  for (const std::int64_t n : {2, 3, 5, 1000}) {
    m->SetWaveNo(n);
    EXPECT_EQ(m->waveNo, 2) << n;
  }
  // A lower number still works after clamping.
  m->SetWaveNo(1);
  EXPECT_EQ(m->waveNo, 1);
}

// No wave number is set, so this relies on a new module playing variant 0; the other two do not
// change sign after half a cycle.
TEST(MOscSineTest, HalfCycleOffsetNegatesTheSine) {
  auto a = NewMOscSine();
  auto b = NewMOscSine();
  a->SetFrequency(261.6255653005986);
  b->SetFrequency(261.6255653005986);
  for (int i = 0; i < 500; ++i) {
    const double plain = a->NextSample();
    EXPECT_NEAR(b->NextSampleOfs(std::int64_t{1} << 29), -plain, 1e-9) << i;
  }
  // The offset affects the read alone, so both phases have advanced equally.
  EXPECT_EQ(a->Phase(), b->Phase());
}

}  // namespace
}  // namespace orvello
