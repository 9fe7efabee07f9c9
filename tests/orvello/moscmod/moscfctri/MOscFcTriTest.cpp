// Tests of the stepped triangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "orvello/moscmod/moscfctri/MOscFcTri.h"

namespace orvello {
namespace {

// Every call builds a new oscillator, so no phase carries over. The cycle has 32 entries, so 64
// frames give two full cycles.
std::vector<double> frames(std::int64_t wave, std::size_t n) {
  auto m = NewMOscFcTri();
  m->SetWaveNo(wave);
  m->SetFreqShift(std::int64_t{1} << 25);  // one entry per frame
  std::vector<double> out(n);
  m->Samples(out.data(), 0, static_cast<std::int64_t>(n));
  return out;
}

TEST(MOscFcTriTest, VariantZeroClimbsInSixteenStepsAndMirrorsDown) {
  const std::vector<double> out = frames(0, 64);
  for (std::size_t i = 0; i < 16; ++i) {
    // Step 1 gives 2/15 - 1 = -0.8667 and step 15 gives exactly 1. Index 31 - i mirrors the rise,
    // so the top value is held for two frames, 15 and 16.
    const double v = static_cast<double>(i) * 2.0 / 15 - 1;
    EXPECT_EQ(out[i], v) << i;
    EXPECT_EQ(out[31 - i], v) << 31 - i;
  }
  EXPECT_EQ(out[0], -1.0);
  EXPECT_NEAR(out[1], -0.8667, 1e-4);
  EXPECT_EQ(out[15], 1.0);
  EXPECT_EQ(out[16], 1.0);
  EXPECT_EQ(out[31], -1.0);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(out[i + 32], out[i]) << "repeats " << i;
}

TEST(MOscFcTriTest, VariantOneStartsAtZeroAndItsFirstRiseDividesBy14) {
  const std::vector<double> out = frames(1, 32);
  struct Case {
    std::size_t i;
    double value;
  };
  // The first rise reaches 7 * 2/14 = 1 at frame 7. The fall and second rise divide by 15, so
  // frame 31 ends at 14/15 - 1 = -0.0667, just short of the starting 0.
  const Case cases[] = {{0, 0.0},   {1, 1.0 * 2.0 / 14},      {7, 1.0},
                        {8, 1.0},   {9, -1.0 * 2.0 / 15 + 1}, {23, -15.0 * 2.0 / 15 + 1},
                        {24, -1.0}, {31, 7.0 * 2.0 / 15 - 1}};
  for (const Case& c : cases) EXPECT_EQ(out[c.i], c.value) << c.i;
  EXPECT_NEAR(out[31], -0.0667, 1e-4);
  EXPECT_EQ(out[23], -1.0);
}

TEST(MOscFcTriTest, WaveNumbersOfTwoOrMoreSelectVariantOne) {
  EXPECT_EQ(frames(7, 32), frames(1, 32));
  // Without this check the first one would also pass if the wave number were ignored.
  EXPECT_NE(frames(0, 32), frames(1, 32));
}

}  // namespace
}  // namespace orvello
