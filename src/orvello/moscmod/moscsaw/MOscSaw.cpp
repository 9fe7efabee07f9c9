// The sawtooth's tables.
#include "orvello/moscmod/moscsaw/MOscSaw.h"

#include <mutex>

namespace orvello {

// Fills both saw tables once from a ramp x stepped by 1/65536; variant 1 starts at 0 and drops
// from nearly +1 to -1 at x = 0.5.
void MOscSaw::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    constexpr double kStep = 1.0 / 65536.0;
    double x = 0.0;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      table[0][i] = (x + x) - 1;
      table[1][i] = x < 0.5 ? x + x : (x + x) - 2;
      x = x + kStep;
    }
  });
}

std::unique_ptr<MOscSaw> NewMOscSaw() {
  return std::make_unique<MOscSaw>();
}

}  // namespace orvello
