#include "orvello2wav/SampleConverter.h"

#include <cmath>

namespace orvello {

namespace {
constexpr double kMax = 32767.0;
constexpr double kMin = -32768.0;
}  // namespace

std::int16_t SampleConverter::Convert(double v) {
  const double scaled = v * kScale;
  if (std::isnan(scaled)) return 0;
  if (scaled >= kMax) return static_cast<std::int16_t>(kMax);
  if (scaled <= kMin) return static_cast<std::int16_t>(kMin);
  return static_cast<std::int16_t>(std::trunc(scaled));
}

void SampleConverter::ToLittleEndian(const double* samples, std::int64_t count, std::uint8_t* out) {
  // The same result as Convert, written without branches so that the loop
  // vectorises: clamp first (NaN passes both comparisons unchanged), then
  // NaN to 0, then the conversion truncates toward zero.
  for (std::int64_t i = 0; i < count; ++i) {
    double v = samples[i] * kScale;
    v = v < kMin ? kMin : v;
    v = v > kMax ? kMax : v;
    v = v == v ? v : 0.0;
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int32_t>(v)));
    out[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
}

}  // namespace orvello
