// Full-scale doubles to 16-bit PCM: the one conversion every output uses.
#pragma once

#include <cstdint>

namespace orvello {

class PcmConverter {
 public:
  static constexpr double kScale = 32767.0;

  // Truncates v x 32767 toward zero and clamps to -32768 .. 32767. NaN gives
  // 0; infinities and values beyond the integer range clamp.
  static std::int16_t Convert(double v);
  // True when Convert(v) had to clamp: the truncated value lies outside
  // -32768 .. 32767 (an exact full-scale value is not clipped; NaN is not).
  static bool Clips(double v);
  // count samples of any buffer (a mix, a track, a stem) into out, each as
  // Convert gives it; returns how many of them clipped.
  static std::int64_t ToPcm(const double* samples, std::int64_t count, std::int16_t* out);
};

}  // namespace orvello
