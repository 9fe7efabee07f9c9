// A level stepped by a constant each sample, computed as the serial sums give it but without waiting on each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orvello {

// The levels of an envelope segment: v += step, once per sample, each sum
// rounded as the floating-point addition rounds it. Summed one by one, every
// sample waits for the previous sum; but while the level stays inside one
// binary exponent range, adding the step adds the same whole number of
// units in the last place each time, so the levels' bit patterns advance by
// a constant and every one can be made at once. Where the exponent changes,
// a tie would be rounded to even, or a value is zero or subnormal, the plain
// sum is taken for that sample: the results are those of the serial sums,
// bit for bit.
class MRamp {
 public:
  // A stretch of sums from one level: each adds delta to its bit pattern.
  struct Run {
    std::int64_t steps = 0;
    std::int64_t delta = 0;
  };

  // The sums from v by step that stay inside v's exponent range (none
  // where the next sum must be taken as it is).
  static Run From(double v, double step);

  // A double's bits and back (the WebAssembly build's C++ library has no
  // std::bit_cast).
  static std::uint64_t Bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }
  static double FromBits(std::uint64_t b) {
    double v = 0.0;
    std::memcpy(&v, &b, sizeof v);
    return v;
  }

  // Calls each(k, level) for k = 0 .. n - 1 with the level after k + 1
  // steps from `from`; returns the last level (from itself when n is 0).
  template <typename Each>
  static double Walk(double from, double step, std::int64_t n, Each each) {
    double v = from;
    std::int64_t j = 0;
    while (j < n) {
      const Run run = From(v, step);
      if (run.steps == 0) {
        v = v + step;
        each(j++, v);
        continue;
      }
      const std::int64_t last = j + std::min(run.steps, n - j);
      // The sign bit stays as it is: the magnitude never leaves its range.
      std::uint64_t bits = Bits(v);
      const auto delta = static_cast<std::uint64_t>(run.delta);
      for (std::int64_t k = j; k < last; ++k) {
        bits += delta;
        each(k, FromBits(bits));
      }
      j = last;
      v = FromBits(bits);
    }
    return v;
  }

  // The levels after 1 .. n steps into out[0 .. n); returns the last.
  static double Levels(double from, double step, double* out, std::int64_t n) {
    return Walk(from, step, n, [out](std::int64_t k, double level) { out[k] = level; });
  }
};

}  // namespace orvello
