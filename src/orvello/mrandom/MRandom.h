#pragma once

#include <cstdint>
#include <random>

namespace orvello {

// The program's one pseudo-random source. The white-noise table takes the
// first 65536 doubles; the FM chips draw integers afterwards. Results must be
// the same with every standard library, so no std::*_distribution is used:
// the conversions from raw 32-bit outputs are written out here.
class MRandom {
 public:
  // Next raw 32-bit output of the process-wide generator.
  static std::uint32_t NextRaw();
  // Uniform double in [0, 1) from two outputs a then b:
  // ((a >> 5) * 2^26 + (b >> 6)) / 2^53.
  static double NextDouble();
  // Integer 0 ... 32767: one output >> 17.
  static std::int64_t NextInt15();
  // Back to the default seed 5489, as at process start (tests, and rendering
  // twice in one process).
  static void Reset();

 private:
  static std::mt19937& engine();
};

}  // namespace orvello
