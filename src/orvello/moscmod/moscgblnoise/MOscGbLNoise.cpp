// Game Boy-style long noise: its table, running sums and rate.
#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"

#include <mutex>

namespace orvello {

std::array<double, MOscGbLNoise::kTableSize> MOscGbLNoise::table{};
std::array<std::int32_t, MOscGbLNoise::kTableSize + 1> MOscGbLNoise::prefix{};

std::int64_t MOscGbLNoise::ShiftForDivisor(std::int64_t n) {
  n = n < 0 ? 0 : (n >= kDivisorCount ? kDivisorCount - 1 : n);
  return kShiftNumerator / (kDivisors[static_cast<std::size_t>(n)] * kDivisorScale);
}

void MOscGbLNoise::BuildTable(double* out, std::int64_t size, int tapA, int tapB) {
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

void MOscGbLNoise::BuildPrefix(const double* table, std::int64_t size, std::int32_t* prefix) {
  prefix[0] = 0;
  for (std::int64_t i = 0; i < size; ++i)
    prefix[i + 1] = prefix[i] + static_cast<std::int32_t>(table[i]);
}

void MOscGbLNoise::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    MOscGbLNoise::BuildTable(table.data(), kTableSize, kTapA, kTapB);
    MOscGbLNoise::BuildPrefix(table.data(), kTableSize, prefix.data());
  });
}

MOscGbLNoise::MOscGbLNoise() {
  Boot();
  sum = 0;
  skip = 0;
}

void MOscGbLNoise::AddPhase(std::int64_t n) { MOscGbLNoise::AddPhaseOf(*this, n, kPeriod); }

double MOscGbLNoise::NextSample() {
  return MOscGbLNoise::NextSampleOf(*this, table.data(), prefix.data(), kPeriod);
}

double MOscGbLNoise::NextSampleOfs(std::int64_t ofs) {
  return MOscGbLNoise::FrameOfs(table.data(), kPeriod, freqShift, phase, ofs);
}

void MOscGbLNoise::Samples(double* out, std::int64_t start, std::int64_t end) {
  MOscGbLNoise::SamplesOf(*this, table.data(), prefix.data(), kPeriod, out, start, end);
}

void MOscGbLNoise::SetNoiseFreq(std::int64_t n) {
  freqShift = MOscGbLNoise::ShiftForDivisor(n);
}

std::unique_ptr<MOscGbLNoise> NewMOscGbLNoise() {
  return std::make_unique<MOscGbLNoise>();
}

}  // namespace orvello
