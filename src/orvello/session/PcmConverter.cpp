// The double to 16-bit conversion, with a vector path that gives the same values.
#include "orvello/session/PcmConverter.h"

#include <cmath>

#include "orvello/mcpu/MCpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvello {

namespace {
constexpr double kMax = 32767.0;
constexpr double kMin = -32768.0;
// Scaled values from which truncation leaves the 16-bit range.
constexpr double kClipAbove = 32768.0;
constexpr double kClipBelow = -32769.0;
#if defined(ORVELLO_AVX2_VARIANTS)
// Four samples as the SSE2 loop below converts two; counts clipped samples
// into the lanes of clipLanes.
__attribute__((target("avx2"))) inline __m128i convertFour(const double* at, __m256i& clipLanes) {
  __m256d v = _mm256_mul_pd(_mm256_loadu_pd(at), _mm256_set1_pd(PcmConverter::kScale));
  const __m256d clips = _mm256_or_pd(_mm256_cmp_pd(v, _mm256_set1_pd(kClipAbove), _CMP_GE_OS),
                                     _mm256_cmp_pd(v, _mm256_set1_pd(kClipBelow), _CMP_LE_OS));
  clipLanes = _mm256_sub_epi64(clipLanes, _mm256_castpd_si256(clips));
  v = _mm256_min_pd(_mm256_set1_pd(kMax), _mm256_max_pd(_mm256_set1_pd(kMin), v));
  v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
  return _mm256_cvttpd_epi32(v);
}

// Sixteen samples at a time where the processor has AVX2, with the same
// operations as the SSE2 loop (and so the same values): this conversion was
// the longest part of writing a long piece. Advances i past the samples it
// converted; returns how many of them clipped.
__attribute__((target("avx2"))) std::int64_t toPcmAvx2(const double* samples, std::int64_t& i,
                                                        std::int64_t count, std::int16_t* out) {
  __m256i clipLanes = _mm256_setzero_si256();
  for (; i + 16 <= count; i += 16) {
    const __m128i a = convertFour(samples + i, clipLanes);
    const __m128i b = convertFour(samples + i + 4, clipLanes);
    const __m128i c = convertFour(samples + i + 8, clipLanes);
    const __m128i d = convertFour(samples + i + 12, clipLanes);
    // The packing works within 128-bit halves (a c | b d): put them in order.
    const __m256i packed = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(_mm256_set_m128i(b, a), _mm256_set_m128i(d, c)), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  alignas(32) std::int64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), clipLanes);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

#endif

}  // namespace

std::int16_t PcmConverter::Convert(double v) {
  const double scaled = v * kScale;
  if (std::isnan(scaled)) return 0;
  if (scaled >= kMax) return static_cast<std::int16_t>(kMax);
  if (scaled <= kMin) return static_cast<std::int16_t>(kMin);
  return static_cast<std::int16_t>(std::trunc(scaled));
}

bool PcmConverter::Clips(double v) {
  const double scaled = v * kScale;
  return scaled >= kClipAbove || scaled <= kClipBelow;
}

std::int64_t PcmConverter::ToPcm(const double* samples, std::int64_t count, std::int16_t* out) {
  std::int64_t i = 0;
  std::int64_t clipped = 0;
#if defined(ORVELLO_AVX2_VARIANTS)
  if (MCpu::HasAvx2()) clipped += toPcmAvx2(samples, i, count, out);
#endif
#if defined(__SSE2__)
  // Eight samples at a time with Convert's result: the scaled values are
  // clamped first (MAXPD and MINPD return their second operand, the sample,
  // when it is NaN), then NaN becomes +0, then CVTTPD2DQ truncates toward
  // zero; the packing cannot saturate any more. The clip test compares the
  // scaled values before clamping (NaN compares false).
  const __m128d scale = _mm_set1_pd(kScale);
  const __m128d lo = _mm_set1_pd(kMin);
  const __m128d hi = _mm_set1_pd(kMax);
  const __m128d clipAbove = _mm_set1_pd(kClipAbove);
  const __m128d clipBelow = _mm_set1_pd(kClipBelow);
  // Each lane counts its clipped samples: a true comparison is all ones, -1.
  __m128i clipLanes = _mm_setzero_si128();
  const auto convertTwo = [&](const double* at) {
    __m128d v = _mm_mul_pd(_mm_loadu_pd(at), scale);
    const __m128d clips = _mm_or_pd(_mm_cmpge_pd(v, clipAbove), _mm_cmple_pd(v, clipBelow));
    clipLanes = _mm_sub_epi64(clipLanes, _mm_castpd_si128(clips));
    v = _mm_min_pd(hi, _mm_max_pd(lo, v));
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    return _mm_cvttpd_epi32(v);  // two int32 in the low half
  };
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_unpacklo_epi64(convertTwo(samples + i), convertTwo(samples + i + 2));
    const __m128i b = _mm_unpacklo_epi64(convertTwo(samples + i + 4), convertTwo(samples + i + 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
  alignas(16) std::int64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clipLanes);
  clipped += lanes[0] + lanes[1];
#endif
  for (; i < count; ++i) {
    out[i] = Convert(samples[i]);
    if (Clips(samples[i])) ++clipped;
  }
  return clipped;
}

}  // namespace orvello
