// Pulse of variable width: its sample loops.
#include "orvello/moscmod/moscpulse/MOscPulse.h"

#include "orvello/moscmod/moscnoise/MOscNoise.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvello {

namespace {
constexpr double kHigh = 1.0;
constexpr double kLow = -1.0;

#if defined(__SSE2__)
// The plain pulse four frames at a time, from frame i on while four fit
// before end; returns the phase after them. The phases stay below 2^30, so
// they fit 32-bit lanes; a step is taken modulo 2^30 first, which leaves
// every masked sum as it was. The width is clamped to 0 .. 2^30, which
// changes no comparison with such a phase. The lane mask of "phase below
// width" picks +1.0 (1.0 without its sign) or -1.0.
std::int64_t pulseGroups(double* out, std::int64_t& i, std::int64_t end, std::int64_t ph,
                         std::int64_t fs, std::int64_t width) {
  constexpr std::int64_t kMask = MOscMod::kPhaseMask;
  const std::int64_t step = fs & kMask;
  const std::int64_t w = width < 0 ? 0 : (width > MOscMod::kCycle ? MOscMod::kCycle : width);
  const auto lane = [&](std::int64_t k) { return static_cast<int>((ph + k * step) & kMask); };
  __m128i p = _mm_set_epi32(lane(3), lane(2), lane(1), lane(0));
  const __m128i advance = _mm_set1_epi32(static_cast<int>((4 * step) & kMask));
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kMask));
  const __m128i limit = _mm_set1_epi32(static_cast<int>(w));
  const __m128d one = _mm_set1_pd(kHigh);
  const __m128d sign = _mm_set1_pd(-0.0);
  for (; i + 4 <= end; i += 4) {
    const __m128i high = _mm_cmplt_epi32(p, limit);
    const __m128d lo = _mm_castsi128_pd(_mm_unpacklo_epi32(high, high));
    const __m128d hi = _mm_castsi128_pd(_mm_unpackhi_epi32(high, high));
    _mm_storeu_pd(out + i, _mm_or_pd(one, _mm_andnot_pd(lo, sign)));
    _mm_storeu_pd(out + i + 2, _mm_or_pd(one, _mm_andnot_pd(hi, sign)));
    p = _mm_and_si128(_mm_add_epi32(p, advance), mask);
  }
  return _mm_cvtsi128_si32(p);
}
#endif
}  // namespace

MOscPulse::MOscPulse() {
  SetWaveNo(0);
  SetPWM(0.5);
  SetMIX(false);
}

template <MOscPulse::Sync kSync, bool kMix>
void MOscPulse::run(double* out, bool* syncOut, const bool* syncIn, std::int64_t start,
                    std::int64_t end) {
  std::int64_t ph = phase;
  const std::int64_t fs = freqShift;
  const std::int64_t width = pwm;
  MOscNoise* noise = modNoise;
  std::int64_t i = start;
  if constexpr (kMix) MOscNoise::Boot();  // the low half reads the white-noise table
#if defined(__SSE2__)
  if constexpr (kSync == Sync::kNone && !kMix) {
    if (ph >= 0 && ph <= MOscMod::kPhaseMask) ph = pulseGroups(out, i, end, ph, fs, width);
  }
#endif
  for (; i < end; ++i) {
    if constexpr (kSync == Sync::kIn) {
      if (syncIn[i]) ph = 0;
    }
    if (ph < width) {
      out[i] = kHigh;
    } else if constexpr (kMix) {
      out[i] = noise->step();
    } else {
      out[i] = kLow;
    }
    ph += fs;
    if constexpr (kSync == Sync::kOut) syncOut[i] = ph > MOscMod::kPhaseMask;
    ph &= MOscMod::kPhaseMask;
  }
  phase = ph;
}

template <MOscPulse::Sync kSync>
void MOscPulse::runChoosingMix(double* out, bool* syncOut, const bool* syncIn, std::int64_t start,
                               std::int64_t end) {
  if (mix && modNoise != nullptr) {
    run<kSync, true>(out, syncOut, syncIn, start, end);
  } else {
    run<kSync, false>(out, syncOut, syncIn, start, end);
  }
}

void MOscPulse::Samples(double* out, std::int64_t start, std::int64_t end) {
  runChoosingMix<Sync::kNone>(out, nullptr, nullptr, start, end);
}

void MOscPulse::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                  std::int64_t end) {
  runChoosingMix<Sync::kIn>(out, nullptr, sync, start, end);
}

void MOscPulse::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) {
  runChoosingMix<Sync::kOut>(out, sync, nullptr, start, end);
}

double MOscPulse::NextSample() {
  double v = kLow;
  if (phase < pwm) {
    v = kHigh;
  } else if (mix && modNoise != nullptr) {
    MOscNoise::Boot();
    v = modNoise->step();
  }
  phase = (phase + freqShift) & MOscMod::kPhaseMask;
  return v;
}

double MOscPulse::NextSampleOfs(std::int64_t ofs) {
  double v = kLow;
  if (MOscMod::OffsetPhase(phase, ofs) < pwm) {
    v = kHigh;
  } else if (mix && modNoise != nullptr) {
    v = modNoise->NextSampleOfs(ofs);
  }
  phase = (phase + freqShift) & MOscMod::kPhaseMask;
  return v;
}

std::unique_ptr<MOscPulse> NewMOscPulse() {
  return std::make_unique<MOscPulse>();
}

}  // namespace orvello
