// Real-to-integer conversions and saturating and wrapping integer arithmetic, each written once.
#pragma once

#include <cstdint>
#include <limits>

namespace orvello {

class MNumeric {
 public:
  static constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

  // trunc(x) toward zero; NaN gives 0, values beyond the signed 64-bit range
  // give its nearest end.
  static constexpr std::int64_t TruncSat(double x) {
    if (x != x) return 0;
    if (x >= kTwoPow63) return kInt64Max;
    if (x < -kTwoPow63) return kInt64Min;
    return static_cast<std::int64_t>(x);
  }

  // The integer nearest to x, halves away from zero; saturated as TruncSat.
  static std::int64_t RoundSat(double x);

  // Kept apart from TruncSat: oscillator phase steps saturate at +-2^62, so
  // that the sum of a phase and a step cannot overflow.
  static constexpr std::int64_t TruncSatPhase(double x) {
    if (x != x) return 0;
    if (x >= kTwoPow62) return static_cast<std::int64_t>(kTwoPow62);
    if (x <= -kTwoPow62) return -static_cast<std::int64_t>(kTwoPow62);
    return static_cast<std::int64_t>(x);
  }

  // Kept apart from TruncSat: envelope lengths in samples have always
  // saturated at +-9.2e18, a round bound just inside the range, and a length
  // between that bound and 2^63 keeps its meaning "never ends".
  static constexpr std::int64_t TruncSatSamples(double x) {
    if (x != x) return 0;
    if (x >= kSampleLimit) return kInt64Max;
    if (x <= -kSampleLimit) return kInt64Min;
    return static_cast<std::int64_t>(x);
  }

  // An exact 128-bit result brought back into 64 bits: clamped to [lo, hi].
  static constexpr std::int64_t Clamp(__int128 v, std::int64_t lo, std::int64_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<std::int64_t>(v);
  }
  static constexpr std::int64_t Saturate(__int128 v) { return Clamp(v, kInt64Min, kInt64Max); }

  // Saturating 64-bit arithmetic: an overflow gives the nearest end.
  static constexpr std::int64_t SatAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kInt64Max : kInt64Min;
    return r;
  }
  static constexpr std::int64_t SatSub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kInt64Max : kInt64Min;
    return r;
  }
  static constexpr std::int64_t SatMul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kInt64Min : kInt64Max;
    return r;
  }
  static constexpr std::int64_t SatNegate(std::int64_t a) {
    return a == kInt64Min ? kInt64Max : -a;
  }

  // Two's-complement 64-bit arithmetic that wraps instead of overflowing.
  static constexpr std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
  }
  static constexpr std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
  }
  static constexpr std::int64_t WrapMul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
  }

 private:
  static constexpr double kTwoPow63 = 9223372036854775808.0;  // the first real past the range
  static constexpr double kTwoPow62 = 4611686018427387904.0;
  static constexpr double kSampleLimit = 9.2e18;
};

}  // namespace orvello
