#include "orvello/moscmod/moscpulse/MOscPulse.h"

#include "orvello/moscmod/moscnoise/MOscNoise.h"

namespace orvello {

namespace {
constexpr double kHigh = 1.0;
constexpr double kLow = -1.0;
}  // namespace

MOscPulse::MOscPulse() : base(NewMOscMod(this)) {
  // The low half may read the white-noise table.
  MOscNoise::Boot();
  SetWaveNo(0);
  SetPWM(0.5);
  SetMIX(false);
}

template <MOscPulse::Sync kSync, bool kMix>
void MOscPulse::run(double* out, bool* syncOut, const bool* syncIn, std::int64_t start,
                    std::int64_t end) {
  std::int64_t ph = base.phase;
  const std::int64_t fs = base.freqShift;
  const std::int64_t width = pwm;
  MOscNoise* noise = modNoise;
  for (std::int64_t i = start; i < end; ++i) {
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
  base.phase = ph;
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
  if (base.phase < pwm) {
    v = kHigh;
  } else if (mix && modNoise != nullptr) {
    v = modNoise->step();
  }
  base.phase = (base.phase + base.freqShift) & MOscMod::kPhaseMask;
  return v;
}

double MOscPulse::NextSampleOfs(std::int64_t ofs) {
  double v = kLow;
  if (MOscMod::OffsetPhase(base.phase, ofs) < pwm) {
    v = kHigh;
  } else if (mix && modNoise != nullptr) {
    v = modNoise->NextSampleOfs(ofs);
  }
  base.phase = (base.phase + base.freqShift) & MOscMod::kPhaseMask;
  return v;
}

std::unique_ptr<MOscPulse> NewMOscPulse() {
  return std::make_unique<MOscPulse>();
}

}  // namespace orvello
