// The triangle's tables.
#include "orvello/moscmod/mosctriangle/MOscTriangle.h"

#include <mutex>

namespace orvello {

// Fills both triangle tables once from a phase x stepped by 1/65536. Variant 0 reaches -1 at x =
// 0.5 and climbs back; variant 1 reaches -1 at 0.25 and +1 at 0.75.
void MOscTriangle::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    constexpr double kStep = 1.0 / 65536.0;
    double x = 0.0;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      table[0][i] = x < 0.5 ? 1 - 4 * x : 1 - (1 - x) * 4;
      if (x < 0.25) {
        table[1][i] = 0 - 4 * x;
      } else if (x < 0.75) {
        table[1][i] = 4 * x + (-2);
      } else {
        table[1][i] = 4 - 4 * x;
      }
      x = x + kStep;
    }
  });
}

std::unique_ptr<MOscTriangle> NewMOscTriangle() {
  return std::make_unique<MOscTriangle>();
}

}  // namespace orvello
