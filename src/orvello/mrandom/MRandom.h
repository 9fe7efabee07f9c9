// The program's one pseudo-random source.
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
  // Called by a builder of a process-wide table once it has drawn its values:
  // the draws made so far belong to tables that are built only once.
  static void MarkTableDraws();
  // Back to the state a fresh process has once its tables are built: the
  // default seed 5489 with the tables' draws skipped, so that rendering twice
  // in one process draws the same run-time values (tests, embedding).
  static void Reset();

 private:
  static std::mt19937& engine();
  // The generator as the tables left it: Reset copies it back instead of
  // drawing the tables' outputs again.
  static std::mt19937& afterTables();
  static std::uint64_t drawn;     // outputs taken since the last seeding
  static std::uint64_t reserved;  // of those, the ones the tables took
};

}  // namespace orvello
