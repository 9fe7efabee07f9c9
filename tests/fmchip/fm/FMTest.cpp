// Tests of the shared LFO modulation tables.
#include "fmchip/fm/FM.h"

#include <gtest/gtest.h>

namespace fmchip {
namespace {

TEST(FMLfoPmTable, Type1PeaksAndTroughsPerDepth) {
  const std::int64_t peaks[8] = {0, 81, 163, 327, 819, 1638, 6553, 11468};
  for (std::int64_t d = 0; d < 8; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(FM::LfoPm(1, d, 64), peaks[d]);
    EXPECT_EQ(FM::LfoPm(1, d, 192), -peaks[d]);
    EXPECT_EQ(FM::LfoPm(1, d, 0), 0);
  }
}

TEST(FMLfoPmTable, Type0RowZeroIsSilentAndDepthsGrow) {
  for (std::int64_t k = 0; k < FM::kLevels; ++k) EXPECT_EQ(FM::LfoPm(0, 0, k), 0);
  // 0.6 x 24/360 x 65536 = 2621.44 at the peak.
  EXPECT_EQ(FM::LfoPm(0, 7, 64), 2621);
  // Truncation toward zero: the small negative values are not floored.
  EXPECT_EQ(FM::LfoPm(1, 1, 192), -81);
}

TEST(FMLfoAmTable, Type1RowsAreMultiplesOfTheLevel) {
  for (std::int64_t k = 0; k < FM::kLevels; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(FM::LfoAm(1, 0, k), 0);
    EXPECT_EQ(FM::LfoAm(1, 1, k), 8 * k);
    EXPECT_EQ(FM::LfoAm(1, 2, k), 16 * k);
    EXPECT_EQ(FM::LfoAm(1, 3, k), 32 * k);
    for (std::int64_t a = 4; a < 8; ++a) EXPECT_EQ(FM::LfoAm(1, a, k), 0);
  }
  EXPECT_EQ(FM::LfoAm(1, 3, 255), 8160);
}

TEST(FMLfoAmTable, Type0RowsUseTheWiderShifts) {
  // ((k x 4) >> 6) x 8, >> 4, >> 3.
  EXPECT_EQ(FM::LfoAm(0, 1, 255), (1020 >> 6) * 8);
  EXPECT_EQ(FM::LfoAm(0, 2, 255), (1020 >> 4) * 8);
  EXPECT_EQ(FM::LfoAm(0, 3, 255), (1020 >> 3) * 8);
  EXPECT_EQ(FM::LfoAm(0, 0, 255), 0);
}

}  // namespace
}  // namespace fmchip
