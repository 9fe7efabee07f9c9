// Game Boy-style short noise: its table and rate.
#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"

#include <mutex>

namespace orvello {

std::array<double, MOscGbSNoise::kTableSize> MOscGbSNoise::table{};
std::array<std::int32_t, MOscGbSNoise::kTableSize + 1> MOscGbSNoise::prefix{};

void MOscGbSNoise::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    MOscGbLNoise::BuildTable(table.data(), kTableSize, kTapA, kTapB);
    MOscGbLNoise::BuildPrefix(table.data(), kTableSize, prefix.data());
  });
}

MOscGbSNoise::MOscGbSNoise() {
  Boot();
  sum = 0;
  skip = 0;
}

void MOscGbSNoise::AddPhase(std::int64_t n) { MOscGbLNoise::AddPhaseOf(*this, n, kPeriod); }

double MOscGbSNoise::NextSample() {
  return MOscGbLNoise::NextSampleOf(*this, table.data(), prefix.data(), kPeriod);
}

double MOscGbSNoise::NextSampleOfs(std::int64_t ofs) {
  return MOscGbLNoise::FrameOfs(table.data(), kPeriod, freqShift, phase, ofs);
}

void MOscGbSNoise::Samples(double* out, std::int64_t start, std::int64_t end) {
  MOscGbLNoise::SamplesOf(*this, table.data(), prefix.data(), kPeriod, out, start, end);
}

void MOscGbSNoise::SetNoiseFreq(std::int64_t n) {
  freqShift = MOscGbLNoise::ShiftForDivisor(n);
}

std::unique_ptr<MOscGbSNoise> NewMOscGbSNoise() {
  return std::make_unique<MOscGbSNoise>();
}

}  // namespace orvello
