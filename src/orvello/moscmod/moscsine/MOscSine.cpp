// The sine's tables.
#include "orvello/moscmod/moscsine/MOscSine.h"

#include <algorithm>
#include <mutex>
#include <numbers>

#include "orvello/mmath/MMath.h"

namespace orvello {

void MOscSine::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // The angle is accumulated by repeated addition; the table depends on it
    // to the last bit.
    constexpr double kStep = std::numbers::pi / 32768.0;
    double a = 0.0;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const double s = MMath::Sin(a);
      table[0][i] = s;
      table[1][i] = std::max(0.0, s);
      table[2][i] = s >= 0.0 ? s : -s;
      a = a + kStep;
    }
  });
}

std::unique_ptr<MOscSine> NewMOscSine() {
  return std::make_unique<MOscSine>();
}

}  // namespace orvello
