// Tests of the stepped levels: the same bits as summing one step at a time.
#include "orvello/menvelope/MRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace orvello {
namespace {

// Compares MRamp with the plain serial sums, bit for bit.
void expectSerial(double from, double step, std::int64_t n) {
  // For n of 0 the vector is empty, so Levels gets a pointer that must not be read or written.
  std::vector<double> fast(static_cast<std::size_t>(n));
  const double last = MRamp::Levels(from, step, fast.data(), n);
  double v = from;
  for (std::int64_t k = 0; k < n; ++k) {
    v += step;
    // Bits are compared because a comparison of doubles would fail for NaN against NaN and would
    // accept -0.0 where the sum gives 0.0. Each v carries the rounding of all earlier additions,
    // so from + k * step would not be a valid reference.
    ASSERT_EQ(MRamp::Bits(fast[static_cast<std::size_t>(k)]),
              MRamp::Bits(v))
        << "from " << from << " step " << step << " at " << k;
  }
  // The returned level is the last one written, or from itself when n is 0.
  EXPECT_EQ(MRamp::Bits(last), MRamp::Bits(v));
}

TEST(MRampTest, TheLevelsAreThoseOfTheSerialSums) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kTiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* what;
    double from;
    double step;
    std::int64_t n;
  };
  // The two ties start around 1.0, where neighbouring doubles lie 2^-52 apart, so a step of 2^-53
  // is exactly half a gap. From 1.0 the sum rounds back to the even 1.0 each time. From 1 + 2^-52,
  // which is odd, it rounds up to 1 + 2^-51 once and then stays. In "to infinity" the fourth sum,
  // 1.8e308, exceeds the largest double.
  const Case cases[] = {
      {"a decay through three exponent ranges", 1.0, (30.0 / 127.0 - 1.0) / 20835.0, 20835},
      {"an attack from zero", 0.0, 1.0 / 4410.0, 4410},
      {"a release to below zero", 0.3, -0.3 / 347.0, 400},
      {"through zero and the subnormals", -1e-300, 3e-302, 100},
      {"subnormal steps", 5 * kTiny, kTiny, 50},
      {"a negative level falling", -0.25, -1e-5, 100000},
      {"a tie rounded to even stays", 1.0, 0x1p-53, 50},
      {"a tie rounded to even moves", 1.0 + 0x1p-52, 0x1p-53, 50},
      {"ties on a falling level", 0.75, -0x1.8p-54, 50},
      {"a step below any change", 1.0, 1e-30, 1000},
      {"no step", 0.5, 0.0, 100},
      {"a negative zero step", -0.5, -0.0, 100},
      {"a step larger than the level", 1e-10, 3.0, 100},
      {"to infinity", 1e308, 2e307, 20},
      {"from infinity", kInf, -1.0, 5},
      {"a NaN step", 1.0, std::nan(""), 5},
      {"no levels", 1.0, 0.1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectSerial(c.from, c.step, c.n);
  }
}

// Levels and steps of every size relative to each other, with any sign.
TEST(MRampTest, RandomLevelsAndStepsMatchTheSerialSums) {
  // A fixed seed repeats the same cases on every run, so a failure can be reproduced.
  std::mt19937_64 gen(19);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 4);
  for (int c = 0; c < 400; ++c) {
    const double from = std::ldexp(unit(gen), exponent(gen));
    // Step exponents run from -80 to -16 and level exponents from -60 to 4, drawn independently. A
    // step may therefore dwarf its level or be too small to change it.
    const double step = std::ldexp(unit(gen), exponent(gen) - 20);
    expectSerial(from, step, 2000);
    // The ASSERT in expectSerial leaves that helper alone, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orvello
