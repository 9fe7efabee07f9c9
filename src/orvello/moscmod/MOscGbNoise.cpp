// The Game Boy-style noises' divisor rate and table building.
#include "orvello/moscmod/MOscGbNoise.h"

namespace orvello {

std::int64_t MOscGbNoiseSteps::ShiftForDivisor(std::int64_t n) {
  n = n < 0 ? 0 : (n >= kDivisorCount ? kDivisorCount - 1 : n);
  return kShiftNumerator / (kDivisors[static_cast<std::size_t>(n)] * kDivisorScale);
}

void MOscGbNoiseSteps::BuildTable(double* out, std::int64_t size, int tapA, int tapB) {
  // The register is never masked: only its low bits feed the taps.
  std::uint64_t reg = 0xFFFF;
  std::uint64_t parity = 1;
  for (std::int64_t i = 0; i < size; ++i) {
    if (reg == 0) reg = 1;
    const std::uint64_t bit = ((reg >> tapA) ^ (reg >> tapB)) & 1;
    reg = reg * 2 + bit;
    parity ^= bit;
    out[i] = static_cast<double>(parity) * 2.0 - 1.0;
  }
}

void MOscGbNoiseSteps::BuildPrefix(const double* table, std::int64_t size, std::int32_t* prefix) {
  prefix[0] = 0;
  for (std::int64_t i = 0; i < size; ++i)
    prefix[i + 1] = prefix[i] + static_cast<std::int32_t>(table[i]);
}

}  // namespace orvello
