// Tests of the triangle.
#include <gtest/gtest.h>

#include <cstdint>

#include "orvello/moscmod/mosctriangle/MOscTriangle.h"

namespace orvello {
namespace {

// Reads both triangle variants at their corners, zero crossings and last entry, then checks how
// wave numbers are limited. Variant 0 starts at its peak; variant 1 is the same shape a quarter
// cycle on, so it starts at 0 and falls first.
TEST(MOscTriangleTest, ReferencePointsOfBothVariants) {
  struct Case {
    std::int64_t wave;
    std::int64_t index;
    double value;
  };
  // The last entries lie one step before the wrap: 1 - 4/65536 for variant 0 and 4/65536 for
  // variant 1.
  const Case cases[] = {
      {0, 0, 1.0},
      {0, 16384, 0.0},
      {0, 32768, -1.0},
      {0, 49152, 0.0},
      {0, 65535, 1.0 - (1.0 - 65535.0 / 65536.0) * 4},
      {1, 0, 0.0},
      {1, 16384, -1.0},
      {1, 32768, 0.0},
      {1, 49152, 1.0},
      {1, 65535, 4 - 4 * (65535.0 / 65536.0)},
  };
  auto m = NewMOscTriangle();
  for (const Case& c : cases) {
    m->SetWaveNo(c.wave);
    m->SetPhase(c.index << 14);
    EXPECT_EQ(m->NextSample(), c.value) << "wave " << c.wave << " index " << c.index;
  }
}

TEST(MOscTriangleTest, WaveNumbersOfTwoOrMoreSelectVariantOne) {
  auto m = NewMOscTriangle();
  m->SetWaveNo(5);
  EXPECT_EQ(m->waveNo, 1);
  m->SetWaveNo(0);
  EXPECT_EQ(m->waveNo, 0);
}

}  // namespace
}  // namespace orvello
