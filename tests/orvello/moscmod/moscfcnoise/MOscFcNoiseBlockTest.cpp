// Samples renders a block with the variant chosen once; it must give what
// NextSample gives frame by frame, and leave the same register, value and
// phase, for every rate, both modes and the phases at the integer limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "orvello/moscmod/moscfcnoise/MOscFcNoise.h"

namespace {

using orvello::MOscFcNoise;

struct NoiseCase {
  std::string name;
  std::int64_t noiseFreq;  // register index, or -1 to use frequency
  double frequency;
  std::int64_t phase;
};

// Both modules of a pair go through this same sequence, so a later difference can only come from
// how they render.
void configure(MOscFcNoise& n, const NoiseCase& s, bool shortMode) {
  if (shortMode) n.SetShortMode();
  // Index 0 is a valid rate, so only a negative index selects the frequency instead.
  if (s.noiseFreq >= 0) {
    n.SetNoiseFreq(s.noiseFreq);
  } else {
    n.SetFrequency(s.frequency);
  }
  n.SetPhase(s.phase);
}

TEST(MOscFcNoiseBlock, SamplesEqualsNextSampleFrameByFrame) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  std::vector<NoiseCase> setups;
  for (std::int64_t i = 0; i < MOscFcNoise::kPeriodCount; ++i) {
    setups.push_back({"index " + std::to_string(i), i, 0.0, 0});
  }
  // These reach the edges the indexed rates miss: periods on either side of one frame, many steps
  // inside one frame, a period of a single unit, and no clocking at all. With the phase at kMax -
  // 5, adding even one frame's time would exceed the 64-bit range.
  const std::vector<NoiseCase> more = {
      {"period just above a frame", -1, MOscFcNoise::kClockUnitsPerSecond / 41559.0, 0},
      {"period exactly a frame", -1, MOscFcNoise::kClockUnitsPerSecond / 41558.0, 0},
      {"many steps per frame (table lookups)", -1, 1.0e6, 0},
      {"period of one unit", -1, MOscFcNoise::kClockUnitsPerSecond, 0},
      {"stopped register", -1, 0.0, 12345},
      {"phase at the top of the range", 14, 0.0, kMax - 5},
      {"phase one frame below the top", 15, 0.0, kMax - MOscFcNoise::kFrameClock},
      {"negative phase", 13, 0.0, -3000000},
      {"phase far beyond the period", 12, 0.0, 1 << 30},
  };
  setups.insert(setups.end(), more.begin(), more.end());
  for (const NoiseCase& s : setups) {
    for (bool shortMode : {false, true}) {
      MOscFcNoise framed;
      MOscFcNoise blocked;
      configure(framed, s, shortMode);
      configure(blocked, s, shortMode);
      constexpr std::int64_t kFrames = 3000;
      std::vector<double> want(kFrames);
      for (auto& w : want) w = framed.NextSample();
      // Samples are averages of +1 and -1, so 99 cannot be a real one and exposes any frame left
      // unwritten.
      std::vector<double> got(kFrames, 99.0);
      // Uneven blocks, including an empty one.
      const std::int64_t cuts[] = {0, 1, 1, 7, 700, 2999, kFrames};
      // The end of each block is exclusive and is the start of the next, so register, value and
      // phase must carry over between calls as they do between single frames.
      for (std::size_t c = 0; c + 1 < std::size(cuts); ++c) blocked.Samples(got.data(), cuts[c], cuts[c + 1]);
      const std::string what = s.name + (shortMode ? ", short mode" : ", long mode");
      for (std::int64_t i = 0; i < kFrames; ++i) {
        // Comparing the bytes is stricter than ==, which would accept -0.0 for 0.0. The assertion
        // stops at the first bad frame, since later ones would mostly repeat the failure.
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(double)), 0)
            << what << ", frame " << i << ": " << got[i] << " vs " << want[i];
      }
      // Equal samples alone could hide a state that differs only after the last frame.
      EXPECT_EQ(blocked.fcr, framed.fcr) << what;
      EXPECT_EQ(blocked.val, framed.val) << what;
      EXPECT_EQ(blocked.Phase(), framed.Phase()) << what;
    }
  }
}

}  // namespace
