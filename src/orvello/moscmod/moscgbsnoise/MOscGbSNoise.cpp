#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"

#include <mutex>

namespace orvello {

std::array<double, MOscGbSNoise::kTableSize> MOscGbSNoise::table{};

void MOscGbSNoise::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] { MOscGbLNoise::BuildTable(table.data(), kTableSize, kTapA, kTapB); });
}

MOscGbSNoise::MOscGbSNoise() : base(NewMOscMod(this)) {
  Boot();
  sum = 0;
  skip = 0;
}

void MOscGbSNoise::AddPhase(std::int64_t n) {
  base.AddPhase(n);
  base.phase = MOscGbLNoise::Wrap(base.phase, kPeriod);
}

double MOscGbSNoise::NextSample() {
  base.phase = MOscGbLNoise::Wrap(base.phase, kPeriod);
  return MOscGbLNoise::Frame(table.data(), kPeriod, base.freqShift, base.phase, sum, skip);
}

double MOscGbSNoise::NextSampleOfs(std::int64_t ofs) {
  return MOscGbLNoise::FrameOfs(table.data(), kPeriod, base.freqShift, base.phase, ofs);
}

void MOscGbSNoise::Samples(double* out, std::int64_t start, std::int64_t end) {
  const double* t = table.data();
  const std::int64_t fs = base.freqShift;
  std::int64_t ph = MOscGbLNoise::Wrap(base.phase, kPeriod);
  std::int64_t s = sum;
  std::int64_t k = skip;
  for (std::int64_t i = start; i < end; ++i) out[i] = MOscGbLNoise::Frame(t, kPeriod, fs, ph, s, k);
  base.phase = ph;
  sum = s;
  skip = k;
}

void MOscGbSNoise::SetNoiseFreq(std::int64_t n) {
  base.freqShift = MOscGbLNoise::ShiftForDivisor(n);
}

std::unique_ptr<MOscGbSNoise> NewMOscGbSNoise() {
  return std::make_unique<MOscGbSNoise>();
}

}  // namespace orvello
