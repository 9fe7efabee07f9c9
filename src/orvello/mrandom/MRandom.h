// A pseudo-random stream: the engine's draws, from one constant starting state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvello/mrandom/MTwister.h"

namespace orvello {

// A pseudo-random stream: MT19937 with the seed 5489. The white-noise table
// takes the first 65536 doubles of the seed; the draws at run time (the FM
// chips') come after them, so every stream is made where the table's draws
// leave the generator (a constant state, not drawn again). A stream is a
// value: each render owns one, and two streams made alike draw alike.
// Results must be the same with every standard library, so no
// std::*_distribution is used: the conversions from raw 32-bit outputs are
// written out here.
class MRandom {
 public:
  // How many doubles the white-noise table takes.
  static constexpr std::size_t kTableDoubles = 65536;

  // The stream once the white-noise table's draws are made.
  static MRandom AfterNoiseTable();
  // The first kTableDoubles doubles of the seed into out, as NextDouble
  // gives them.
  static void TableDoubles(double* out);

  // Next raw 32-bit output.
  std::uint32_t NextRaw() { return engine(); }
  // Uniform double in [0, 1) from two outputs a then b:
  // ((a >> 5) * 2^26 + (b >> 6)) / 2^53.
  double NextDouble();
  // Integer 0 ... 32767: one output >> 17.
  std::int64_t NextInt15() { return static_cast<std::int64_t>(NextRaw() >> 17); }
  // Moves on by n outputs.
  void Discard(std::size_t n);

  bool operator==(const MRandom&) const = default;

 private:
  explicit MRandom(const MTwister& e) : engine(e) {}
  MTwister engine;
};

}  // namespace orvello
