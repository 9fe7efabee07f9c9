// The block conversion must give, sample for sample, what Convert gives,
// also at the clamping edges, for NaN and infinities and for negative zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "orvello2wav/SampleConverter.h"

namespace {

using orvello::SampleConverter;

TEST(SampleConverterBlock, EqualsConvertOnEveryEdge) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One step of the 16-bit output. 1.0 + step scales to about 32768, just above the highest value;
  // -1.0 - step scales to about -32768, the lowest that fits, and two steps go beyond it.
  const double step = 1.0 / 32767.0;
  std::vector<double> in = {0.0,        -0.0,         1.0,          -1.0,         1.0 + step,
                            -1.0 - step, -1.0 - 2 * step, 0.99999999, -0.99999999, 0.5 * step,
                            -0.5 * step, 1.5 * step,   -1.5 * step,  inf,          -inf,
                            nan,        -nan,         1e300,        -1e300,       3e9,
                            -3e9,       std::numeric_limits<double>::denorm_min(), 0.123456789};
  // An odd length and every alignment of a vector loop.
  for (int i = 0; i < 37; ++i) in.push_back(static_cast<double>(i - 18) / 17.0);
  // Two bytes for each sample.
  std::vector<std::uint8_t> out(2 * in.size());
  SampleConverter::ToLittleEndian(in.data(), static_cast<std::int64_t>(in.size()), out.data());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both sides are compared as unsigned bit patterns, so the sign plays no part in joining the
    // bytes. The low byte comes first, whatever the byte order of the machine.
    const auto expected = static_cast<std::uint16_t>(SampleConverter::Convert(in[i]));
    const auto got = static_cast<std::uint16_t>(out[2 * i] | (out[2 * i + 1] << 8));
    EXPECT_EQ(got, expected) << "input " << in[i] << " at " << i;
  }
}

TEST(SampleConverterBlock, ConvertClampsAndTruncates) {
  struct Case {
    double in;
    std::int16_t out;
  };
  // The scale is 32767 on both sides, so -1.0 gives -32767, and -32768 comes only from input below
  // that. 0.5 scales to 16383.5 and is cut towards zero, giving 16383 and, for -0.5, -16383. NaN
  // becomes 0.
  const Case cases[] = {{1.0, 32767},       {-1.0, -32767},     {2.0, 32767},
                        {-2.0, -32768},     {0.5, 16383},       {-0.5, -16383},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {-std::numeric_limits<double>::infinity(), -32768}};
  for (const Case& c : cases) EXPECT_EQ(SampleConverter::Convert(c.in), c.out) << c.in;
}

}  // namespace
