// The numeric core: the three truncating conversions at their limits, rounding, 128-bit
// clamping, saturating and wrapping arithmetic, and the constants written as expressions.
#include "orvello/mnumeric/MNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "orvello/mnumeric/MUnits.h"

namespace orvello {
namespace {

constexpr auto kHi = std::numeric_limits<std::int64_t>::max();
constexpr auto kLo = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Limit of the phase conversion in both directions; it is about 4.61e18, half the 64-bit range.
constexpr std::int64_t kTwo62 = std::int64_t{1} << 62;

// One input goes through the three conversions, which agree on small values and differ only in
// where they saturate.
struct TruncCase {
  double x;
  std::int64_t full;     // TruncSat
  std::int64_t phase;    // TruncSatPhase
  std::int64_t samples;  // TruncSatSamples
};

TEST(MNumeric, TruncatingConversionsAtTheirLimits) {
  const double kNaN = std::nan("");
  // 9.1e18 separates the limits: it is exact in the full range and below the 9.2e18 sample limit,
  // but past 2^62 for a phase. At -9.2e18 the sample limit itself already yields the lowest
  // integer. NaN becomes 0 in each variant.
  const TruncCase cases[] = {
      {2.9, 2, 2, 2},
      {-2.9, -2, -2, -2},
      {kNaN, 0, 0, 0},
      {kInf, kHi, kTwo62, kHi},
      {-kInf, kLo, -kTwo62, kLo},
      // 2^63: the first real past the range.
      {9223372036854775808.0, kHi, kTwo62, kHi},
      {-9223372036854775808.0, kLo, -kTwo62, kLo},
      // The largest double below 2^63 converts exactly, except for the
      // envelope lengths, which end at 9.2e18.
      {9223372036854774784.0, 9223372036854774784LL, kTwo62, kHi},
      {-9.2e18, -9200000000000000000LL, -kTwo62, kLo},
      {9.1e18, 9100000000000000000LL, kTwo62, 9100000000000000000LL},
      // Just under 2^62 every variant is exact.
      {4611686018427386880.0, 4611686018427386880LL, 4611686018427386880LL, 4611686018427386880LL},
  };
  for (const TruncCase& c : cases) {
    // Adds the input to the failure message of the three checks below, which do not print it
    // themselves.
    SCOPED_TRACE(c.x);
    EXPECT_EQ(MNumeric::TruncSat(c.x), c.full);
    EXPECT_EQ(MNumeric::TruncSatPhase(c.x), c.phase);
    EXPECT_EQ(MNumeric::TruncSatSamples(c.x), c.samples);
  }
}

// NaN needs a result of its own, 0, because it compares false with both limits.
TEST(MNumeric, RoundSatGoesHalvesAwayAndSaturates) {
  EXPECT_EQ(MNumeric::RoundSat(2.5), 3);
  EXPECT_EQ(MNumeric::RoundSat(-2.5), -3);
  EXPECT_EQ(MNumeric::RoundSat(2.4999), 2);
  EXPECT_EQ(MNumeric::RoundSat(1e300), kHi);
  EXPECT_EQ(MNumeric::RoundSat(-1e300), kLo);
  EXPECT_EQ(MNumeric::RoundSat(std::nan("")), 0);
}

TEST(MNumeric, WideResultsClampIntoRange) {
  // The cast comes before the multiplication; in 64 bits the product would overflow before
  // Saturate saw it.
  const __int128 big = static_cast<__int128>(kHi) * 4;
  EXPECT_EQ(MNumeric::Saturate(big), kHi);
  EXPECT_EQ(MNumeric::Saturate(-big), kLo);
  EXPECT_EQ(MNumeric::Saturate(static_cast<__int128>(kHi) + 1), kHi);
  EXPECT_EQ(MNumeric::Saturate(static_cast<__int128>(kLo) - 1), kLo);
  EXPECT_EQ(MNumeric::Saturate(-7), -7);
  EXPECT_EQ(MNumeric::Clamp(500, 0, 127), 127);
  EXPECT_EQ(MNumeric::Clamp(-1, 0, 127), 0);
  EXPECT_EQ(MNumeric::Clamp(64, 0, 127), 64);
}

TEST(MNumeric, SaturatingArithmeticStopsAtTheEnds) {
  EXPECT_EQ(MNumeric::SatAdd(kHi, 1), kHi);
  EXPECT_EQ(MNumeric::SatAdd(kLo, -1), kLo);
  EXPECT_EQ(MNumeric::SatAdd(kHi, -1), kHi - 1);
  EXPECT_EQ(MNumeric::SatSub(kLo, 1), kLo);
  EXPECT_EQ(MNumeric::SatSub(kHi, -1), kHi);
  // 0 minus the lowest value is 2^63, one more than the highest integer. Negating the lowest
  // value, or multiplying it by -1, meets the same limit.
  EXPECT_EQ(MNumeric::SatSub(0, kLo), kHi);
  EXPECT_EQ(MNumeric::SatMul(kHi, 2), kHi);
  EXPECT_EQ(MNumeric::SatMul(kHi, -2), kLo);
  EXPECT_EQ(MNumeric::SatMul(kLo, -1), kHi);
  EXPECT_EQ(MNumeric::SatMul(-3, 4), -12);
  EXPECT_EQ(MNumeric::SatNegate(kLo), kHi);
  EXPECT_EQ(MNumeric::SatNegate(5), -5);
}

TEST(MNumeric, WrappingArithmeticIsTwosComplement) {
  EXPECT_EQ(MNumeric::WrapAdd(kHi, 1), kLo);
  EXPECT_EQ(MNumeric::WrapSub(kLo, 1), kHi);
  // The expected value is computed unsigned because signed overflow is undefined. (2^63 - 1) x 100
  // is 50 x 2^64 - 100, so it wraps to -100.
  EXPECT_EQ(MNumeric::WrapMul(kHi, 100), static_cast<std::int64_t>(
                                              static_cast<std::uint64_t>(kHi) * 100u));
  EXPECT_EQ(MNumeric::WrapMul(-3, 100), -300);
}

// The engine writes these constants as the expressions they stand for; each
// must keep the bits of the decimal literal it replaced.
static_assert(1.0 / 127.0 == 0.007874015748031496);
// These compare doubles exactly, at compile time, so a change in the last bit of an expression
// stops the build.
static_assert(1.0 / 126.0 == 0.007936507936507936);
static_assert(2.4 / 127.0 == 0.01889763779527559);
static_assert(4.8 / 127.0 == 0.03779527559055118);
static_assert(2.4 / 255.0 == 0.009411764705882352);
static_assert(4.8 / 255.0 == 0.018823529411764704);
static_assert(std::numbers::pi / 32768.0 == 0.00009587379924285257);
// This and the next are powers of two, 2^-13 and 2^-16, and have no rounding error at all.
static_assert(1.0 / 8192.0 == 0.0001220703125);
static_assert(1.0 / 65536.0 == 0.0000152587890625);
// The literal fits a sample rate of 44100.
static_assert(2.0 * std::numbers::pi / (static_cast<double>(MUnits::kSampleRate) * 440.0) ==
              3.238087666037717e-07);
// At 44100 samples a second this makes four bytes for each sample period.
static_assert(MUnits::kBytesPerSecond == 176400);
// 384 is 3 x 128, so both halved and triplet lengths give whole ticks: 384 / 4 = 96 and 384 / 3 =
// 128.
static_assert(MUnits::kTicksPerWhole == 384);

}  // namespace
}  // namespace orvello
