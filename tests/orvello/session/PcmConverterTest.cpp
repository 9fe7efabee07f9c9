// The block conversion must give, sample for sample, what Convert gives,
// also at the clamping edges, for NaN and infinities and for negative zero,
// and count as clipped exactly the samples whose truncation left the range.
#include "orvello/session/PcmConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace orvello {
namespace {

TEST(PcmConverter, TruncatesClampsAndCountsClipping) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int out;
    bool clips;
  };
  const Case cases[] = {
      {0.0, 0, false},          {1.0, 32767, false},         {-1.0, -32767, false},
      {0.5, 16383, false},      {0.99999, 32766, false},     {-1.5, -32768, true},
      {2.0, 32767, true},       {-0.00001, 0, false},        {-0.5, -16383, false},
      {1.0000001, 32767, false}, {1e300, 32767, true},       {-1e300, -32768, true},
      {inf, 32767, true},       {-inf, -32768, true},        {std::nan(""), 0, false},
      {-1.00004, -32768, false},
      // Truncation reaches the end of the range exactly, or just beyond it.
      {32768.5 / 32767.0, 32767, true},     {32767.9 / 32767.0, 32767, false},
      {-32768.9 / 32767.0, -32768, false}, {-32769.5 / 32767.0, -32768, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcmConverter::Convert(c.in), c.out) << c.in;
    EXPECT_EQ(PcmConverter::Clips(c.in), c.clips) << c.in;
  }
}

TEST(PcmConverter, BlockEqualsConvertOnEveryEdge) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double step = 1.0 / 32767.0;
  std::vector<double> in = {0.0,        -0.0,         1.0,          -1.0,         1.0 + step,
                            -1.0 - step, -1.0 - 2 * step, 0.99999999, -0.99999999, 0.5 * step,
                            -0.5 * step, 1.5 * step,   -1.5 * step,  inf,          -inf,
                            nan,        -nan,         1e300,        -1e300,       3e9,
                            -3e9,       std::numeric_limits<double>::denorm_min(), 0.123456789};
  // An odd length and every alignment of a vector loop.
  for (int i = 0; i < 37; ++i) in.push_back(static_cast<double>(i - 18) / 17.0);
  std::vector<std::int16_t> out(in.size());
  const std::int64_t clipped =
      PcmConverter::ToPcm(in.data(), static_cast<std::int64_t>(in.size()), out.data());
  std::int64_t expectedClipped = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(out[i], PcmConverter::Convert(in[i])) << "input " << in[i] << " at " << i;
    if (PcmConverter::Clips(in[i])) ++expectedClipped;
  }
  EXPECT_EQ(clipped, expectedClipped);
  // 1 + step, -1 - 2 step, the six huge values and the two ends of the ramp.
  EXPECT_EQ(clipped, 10);
}

}  // namespace
}  // namespace orvello
