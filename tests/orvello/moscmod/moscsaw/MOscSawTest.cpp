// Tests of the sawtooth.
#include <gtest/gtest.h>

#include <cstdint>

#include "orvello/moscmod/moscsaw/MOscSaw.h"

namespace orvello {
namespace {

// Checks the two sawtooth variants at chosen table entries, through the oscillator and through the
// static table, then the whole ramp of variant 0 and the limit on wave numbers. Variant 1 is the
// same ramp half a cycle on, starting at 0 and dropping to -1 at entry 32768.
TEST(MOscSawTest, ReferencePointsOfBothVariants) {
  struct Case {
    std::int64_t wave;
    std::int64_t index;
    double value;
  };
  const Case cases[] = {
      {0, 0, -1.0},
      {0, 32768, 0.0},
      {0, 65535, 0.999969482421875},
      {1, 0, 0.0},
      {1, 32767, 0.999969482421875},
      {1, 32768, -1.0},
      {1, 65535, -0.000030517578125},
  };
  auto m = NewMOscSaw();
  for (const Case& c : cases) {
    m->SetWaveNo(c.wave);
    // An entry spans 2^14 phase units, so entry 32768 sits at 2^29, half a cycle.
    m->SetPhase(c.index << 14);
    EXPECT_EQ(m->NextSample(), c.value) << "wave " << c.wave << " index " << c.index;
    EXPECT_EQ(MOscSaw::TableEntry(c.wave, c.index), c.value);
  }
}

TEST(MOscSawTest, RisesByTwoOver65536PerEntry) {
  for (std::int64_t i = 0; i < MOscSaw::kTableSize; ++i) {
    // Dividing by a power of two is exact, which allows the comparison without a tolerance.
    const double x = static_cast<double>(i) / 65536.0;
    ASSERT_EQ(MOscSaw::TableEntry(0, i), (x + x) - 1) << i;
  }
}

TEST(MOscSawTest, WaveNumbersOfTwoOrMoreSelectVariantOne) {
  auto m = NewMOscSaw();
  for (const std::int64_t n : {1, 2, 5}) {
    m->SetWaveNo(n);
    EXPECT_EQ(m->waveNo, 1) << n;
  }
}

}  // namespace
}  // namespace orvello
