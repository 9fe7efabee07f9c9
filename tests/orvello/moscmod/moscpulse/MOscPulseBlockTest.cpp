// Samples renders the plain pulse several frames at a time; it must give
// what NextSample gives frame by frame and leave the same phase, for any
// rate, width and starting phase, and for blocks of any length.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orvello/moscmod/MOscMod.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"

namespace {

using orvello::MOscMod;
using orvello::MOscPulse;

// Two pulses take the same step, width and starting phase from a row of the case table; one
// renders 1000 frames singly, the other in nine consecutive blocks. The frames must match exactly,
// and so must the final phase. The numbers are raw phase units, so a row can hold steps and widths
// outside one cycle.
struct PulseCase {
  std::string name;
  std::int64_t freqShift;
  std::int64_t pwm;
  std::int64_t phase;
};

TEST(MOscPulseBlock, SamplesEqualsNextSampleFrameByFrame) {
  constexpr std::int64_t kCycle = MOscMod::kCycle;
  const std::vector<PulseCase> cases = {
      {"square at 440 Hz", 10712680, kCycle / 2, 0},
      {"narrow pulse", 10712680, kCycle / 8, 12345},
      {"still phase", 0, kCycle / 2, 100},
      {"step of a whole cycle", kCycle, kCycle / 2, 7},
      {"step above a cycle", kCycle + 333333, kCycle / 3, 0},
      {"step just below a cycle", kCycle - 1, kCycle / 2, kCycle - 1},
      {"negative step", -4000000, kCycle / 2, 5},
      {"huge step", std::int64_t{1} << 61, kCycle / 2, 9},
      {"width 0", 10712680, 0, 0},
      {"negative width", 10712680, -5, 0},
      {"width of a whole cycle", 10712680, kCycle, 0},
      {"width above a cycle", 10712680, kCycle * 3, 0},
      {"phase above a cycle", 10712680, kCycle / 2, kCycle + 12},
      {"negative phase", 10712680, kCycle / 2, -77},
  };
  for (const PulseCase& c : cases) {
    MOscPulse framed;
    MOscPulse blocked;
    for (MOscPulse* p : {&framed, &blocked}) {
      p->SetFreqShift(c.freqShift);
      // Written straight to the field because SetPWM takes a fraction of a cycle, not phase units.
      p->pwm = c.pwm;
      p->SetPhase(c.phase);
    }
    constexpr std::int64_t kFrames = 1000;
    std::vector<double> want(kFrames);
    for (auto& w : want) w = framed.NextSample();
    // The pulse gives 1 or -1 here, so a frame that no block wrote still holds 99 and fails.
    std::vector<double> got(kFrames, 99.0);
    // Neighbouring cuts bound a block: 1 to 1 is empty, and 4 to 7 covers three frames.
    const std::int64_t cuts[] = {0, 1, 1, 4, 7, 10, 13, 500, 997, kFrames};
    for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) blocked.Samples(got.data(), cuts[k], cuts[k + 1]);
    for (std::int64_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(got[i], want[i]) << c.name << ", frame " << i;
    }
    // Two-valued samples can hide a small phase error, so the phase is compared as well.
    EXPECT_EQ(blocked.Phase(), framed.Phase()) << c.name;
  }
}

}  // namespace
