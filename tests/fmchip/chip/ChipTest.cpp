// Tests of the chip's shared parameters.
#include "fmchip/chip/Chip.h"

#include <gtest/gtest.h>

namespace fmchip {
namespace {

// Checks the table of frequency multiples that SetRatio fills, from the empty state of a new chip
// through exact values to a second ratio.
TEST(ChipMultable, NewChipIsAllZero) {
  auto chip = NewChip();
  EXPECT_EQ(chip->Ratio(), 0);
  for (std::int64_t d = 0; d < 4; ++d)
    for (std::int64_t m = 0; m < 16; ++m) EXPECT_EQ(chip->MulValue(d, m), 0);
}

TEST(ChipMultable, RowsAtRatio162) {
  auto chip = NewChip();
  chip->SetRatio(162);
  // Multiple 0 counts as one half: the row is 162 x 1, then 162 x 2m.
  const std::int64_t row0[16] = {162,  324,  648,  972,  1296, 1620, 1944, 2268,
                                 2592, 2916, 3240, 3564, 3888, 4212, 4536, 4860};
  for (std::int64_t m = 0; m < 16; ++m) EXPECT_EQ(chip->MulValue(0, m), row0[m]) << m;
  // 1.414 x 162 = 229.068, formed before the multiple is applied.
  EXPECT_EQ(chip->MulValue(1, 0), 229);
  EXPECT_EQ(chip->MulValue(1, 1), 458);
  EXPECT_EQ(chip->MulValue(1, 2), 916);
  // 229.068 x 30 = 6872.04; cutting to 229 first would give 6870.
  EXPECT_EQ(chip->MulValue(1, 15), 6872);
  EXPECT_EQ(chip->MulValue(3, 1), 561);  // 1.732 x 162 x 2 = 561.168
}

TEST(ChipMultable, SetRatioRebuilds) {
  auto chip = NewChip();
  chip->SetRatio(162);
  chip->SetRatio(100);
  EXPECT_EQ(chip->MulValue(0, 0), 100);
  // The fraction is dropped; rounding would give 949.
  EXPECT_EQ(chip->MulValue(2, 3), 948);  // 1.581 x 100 x 6 = 948.6
}

}  // namespace
}  // namespace fmchip
