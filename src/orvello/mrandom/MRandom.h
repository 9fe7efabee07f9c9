// The program's one pseudo-random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvello {

// The program's one pseudo-random source: MT19937 with the seed 5489. The
// white-noise table takes the first 65536 doubles; the draws at run time (the
// FM chips') come after them, whether the table is built or not. Results
// must be the same with every standard library, so no std::*_distribution
// is used: the conversions from raw 32-bit outputs are written out here.
class MRandom {
 public:
  // How many doubles the white-noise table takes.
  static constexpr std::size_t kTableDoubles = 65536;

  // Next raw 32-bit output of the process-wide generator.
  static std::uint32_t NextRaw();
  // Uniform double in [0, 1) from two outputs a then b:
  // ((a >> 5) * 2^26 + (b >> 6)) / 2^53.
  static double NextDouble();
  // Integer 0 ... 32767: one output >> 17.
  static std::int64_t NextInt15();
  // The first kTableDoubles doubles of the seed into out, as NextDouble
  // gives them; the run-time draws are not moved.
  static void TableDoubles(double* out);
  // Called by a builder of a process-wide table once it has drawn its values:
  // the draws made so far belong to tables that are built only once.
  static void MarkTableDraws();
  // Back to the state a fresh process has once its tables are built, so that
  // rendering twice in one process draws the same run-time values (tests,
  // embedding).
  static void Reset();
};

}  // namespace orvello
