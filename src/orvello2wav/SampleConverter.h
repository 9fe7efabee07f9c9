#pragma once

#include <cstdint>

namespace orvello {

// Full-scale doubles to 16-bit PCM.
class SampleConverter {
 public:
  static constexpr double kScale = 32767.0;

  // Truncates v x 32767 toward zero and clamps to -32768 .. 32767. NaN gives
  // 0; infinities and values beyond the integer range clamp.
  static std::int16_t Convert(double v);
  // count samples to little-endian 16-bit bytes (2 x count bytes).
  static void ToLittleEndian(const double* samples, std::int64_t count, std::uint8_t* out);
};

}  // namespace orvello
