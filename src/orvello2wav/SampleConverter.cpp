#include "orvello2wav/SampleConverter.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  std::int64_t i = 0;
#if defined(__SSE2__)
  // Eight samples at a time with Convert's result: the scaled values are
  // clamped first (MAXPD and MINPD return their second operand, the sample,
  // when it is NaN), then NaN becomes +0, then CVTTPD2DQ truncates toward
  // zero; the packing cannot saturate any more. x86 stores little-endian.
  const __m128d scale = _mm_set1_pd(kScale);
  const __m128d lo = _mm_set1_pd(kMin);
  const __m128d hi = _mm_set1_pd(kMax);
  const auto convertTwo = [&](const double* at) {
    __m128d v = _mm_mul_pd(_mm_loadu_pd(at), scale);
    v = _mm_min_pd(hi, _mm_max_pd(lo, v));
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    return _mm_cvttpd_epi32(v);  // two int32 in the low half
  };
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_unpacklo_epi64(convertTwo(samples + i), convertTwo(samples + i + 2));
    const __m128i b = _mm_unpacklo_epi64(convertTwo(samples + i + 4), convertTwo(samples + i + 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
  }
#endif
  for (; i < count; ++i) {
    const auto bits = static_cast<std::uint16_t>(Convert(samples[i]));
    out[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
}

}  // namespace orvello
