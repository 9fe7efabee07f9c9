// Tests of the Game Boy-style short noise.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"
#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"

namespace orvello {
namespace {

TEST(MOscGbSNoiseTest, TableIsTheParityOfTheSevenBitRegister) {
  // The table is static and is read here before a module exists, so Boot has to come first.
  MOscGbSNoise::Boot();
  // Worked out by hand from the register 0xFFFF with taps 6 and 5.
  const int first[40] = {1,  1,  1,  1,  1, 1, -1, -1, -1, -1, -1, -1, 1, -1,
                         -1, -1, -1, -1, 1, 1, -1, -1, -1, -1, 1,  -1, 1, -1,
                         -1, -1, 1,  1,  1, 1, -1, -1, 1,  -1, -1, -1};
  for (std::int64_t i = 0; i < 40; ++i) EXPECT_EQ(MOscGbSNoise::TableEntry(i), first[i]) << i;
}

TEST(MOscGbSNoiseTest, OneEntryAFrameWrapsAfter127WithTheLastHeldOneUnitShort) {
  auto m = NewMOscGbSNoise();
  // 127 entries span 520192 units but the period is 520191, so each lap starts one unit later:
  // frame 127 reads at phase 1.
  m->SetFreqShift(4096);
  std::vector<double> out(255);
  m->Samples(out.data(), 0, 255);
  for (std::int64_t i = 0; i < 127; ++i) {
    EXPECT_EQ(out[static_cast<std::size_t>(i)], MOscGbSNoise::TableEntry(i)) << i;
  }
  EXPECT_EQ(m->Phase(), (255 * 4096) % 520191);
  EXPECT_EQ(out[127], MOscGbSNoise::TableEntry(0));    // phase 1
  EXPECT_EQ(out[254], MOscGbSNoise::TableEntry(126));  // phase 520190: 2 units early
}

TEST(MOscGbSNoiseTest, SharesTheDivisorsOfTheLongNoise) {
  auto m = NewMOscGbSNoise();
  for (const std::int64_t n : {0, 9, 63, 100}) {
    // Index 100 lies beyond 63, and both noises must map it to the same rate.
    m->SetNoteNo(n);
    EXPECT_EQ(m->FreqShift(), MOscGbLNoise::ShiftForDivisor(n)) << n;
  }
  // The rate 48695 is 11 * 4096 + 3639, so frame 1 passes entries 1 to 11 and stops inside entry
  // 11. That entry counts twice: once as skipped, once as the current read.
  m->SetNoteNo(0);
  std::vector<double> out(2);
  m->Samples(out.data(), 0, 2);
  double skipped = 0.0;
  for (std::int64_t k = 1; k <= 11; ++k) skipped += MOscGbSNoise::TableEntry(k);
  EXPECT_EQ(out[1], (MOscGbSNoise::TableEntry(11) + skipped) / 12);
}

TEST(MOscGbSNoiseTest, SkippingKeepsThePhaseInsideTheShortPeriod) {
  auto m = NewMOscGbSNoise();
  m->AddPhase(245);
  // The product 2624606600 is first masked to 30 bits, giving 477122952, and then reduced by the
  // period to 107805. Swapping the two steps would give another phase.
  EXPECT_EQ(m->Phase(), ((245 * std::int64_t{10712680}) & 0x3FFFFFFF) % 520191);
  const std::int64_t phase = m->Phase();
  // With a positive phase the offset of -1 stays inside the period, so this read tests no wrap.
  ASSERT_GT(phase, 0);
  EXPECT_EQ(m->NextSampleOfs(-1), MOscGbSNoise::TableEntry((phase - 1) >> 12));
  m->SetPhase(0);
  // With rate and phase both 0, each read below depends on its offset alone.
  m->SetFreqShift(0);
  for (std::int64_t back = 1; back <= 127 * 4096; back += 4096) {
    // Below 0 the read wraps to the end of the 520191-unit period.
    EXPECT_EQ(m->NextSampleOfs(-back), MOscGbSNoise::TableEntry((520191 - back) >> 12)) << back;
  }
}

}  // namespace
}  // namespace orvello
