// A level stepped by a constant each sample, computed as the serial sums give it but without waiting on each.
#include "orvello/menvelope/MRamp.h"

#include <cmath>
#include <limits>

namespace orvello {

namespace {

constexpr int kFractionBits = 52;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kImplicitBit = std::uint64_t{1} << kFractionBits;
constexpr int kExponentMask = 0x7FF;
// A step this many exponents above the level is so large that the level
// leaves its range within a step or two: not worth a run.
constexpr int kLargestUpShift = 8;
// A step this many exponents below the level rounds to no change at all.
constexpr int kNoChangeShift = kFractionBits + 3;
constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

}  // namespace

// The exact sum of the significand m (53 bits with the implicit one) and the
// step in the level's units t rounds to m + round(t) while it lies inside
// [2^52, 2^53): then the bits of the level advance by round(t). The run is
// kept clear of the range's ends by one unit, since the exact t lies within
// half a unit of round(t).
MRamp::Run MRamp::From(double v, double step) {
  const std::uint64_t bits = Bits(v);
  const int exponent = static_cast<int>((bits >> kFractionBits) & kExponentMask);
  if (exponent == 0 || exponent == kExponentMask) return {};  // zero, subnormal, inf, NaN
  if (!std::isfinite(step)) return {};
  const std::int64_t m = static_cast<std::int64_t>((bits & kFractionMask) | kImplicitBit);
  // The step as seen from the level's magnitude: a negative level moves
  // toward zero by a positive step.
  const double along = std::signbit(v) ? -step : step;
  std::int64_t delta = 0;
  if (along != 0.0) {
    const std::uint64_t sbits = Bits(along);
    const int sexp = static_cast<int>((sbits >> kFractionBits) & kExponentMask);
    const std::uint64_t smant = (sbits & kFractionMask) | (sexp == 0 ? 0 : kImplicitBit);
    // The step's units are 2^(sexp - exponent) of the level's units (a
    // subnormal step's exponent field counts as 1).
    const int shift = exponent - std::max(sexp, 1);
    std::uint64_t units = 0;
    if (shift <= 0) {
      if (-shift > kLargestUpShift) return {};
      units = smant << -shift;
    } else if (shift < kNoChangeShift) {
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      const std::uint64_t rest = smant & ((std::uint64_t{1} << shift) - 1);
      units = smant >> shift;
      if (rest == half) return {};  // a tie: rounded to even, which depends on the level
      if (rest > half) ++units;
    }
    delta = std::signbit(along) ? -static_cast<std::int64_t>(units) : static_cast<std::int64_t>(units);
  }
  constexpr auto kLow = static_cast<std::int64_t>(kImplicitBit) + 1;
  constexpr auto kHigh = static_cast<std::int64_t>(2 * kImplicitBit) - 2;
  std::int64_t steps = 0;
  if (delta == 0) {
    steps = kUnlimited;
  } else if (delta > 0) {
    steps = m + delta <= kHigh ? (kHigh - m) / delta : 0;
  } else {
    steps = m + delta >= kLow ? (m - kLow) / -delta : 0;
  }
  return {steps, delta};
}

}  // namespace orvello
