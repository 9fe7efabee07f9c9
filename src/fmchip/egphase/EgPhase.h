// The envelope phases of an operator.
#pragma once

#include <cstdint>

namespace fmchip {

// Envelope phases of an operator. Plain integers: the envelope steps to
// "phase + 1", and one past Off lands in Off again.
class EgPhase {
 public:
  static constexpr std::int64_t Next = 0;     // new operator, before its first reset
  static constexpr std::int64_t Attack = 1;   // rising toward 0 attenuation
  static constexpr std::int64_t Decay = 2;    // falling toward the sustain level
  static constexpr std::int64_t Sustain = 3;  // falling at the sustain rate
  static constexpr std::int64_t Release = 4;  // falling at the release rate after key-off
  static constexpr std::int64_t Off = 5;      // silent
};

}  // namespace fmchip
