#include "orvello/moscmod/moscsine/MOscSine.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace orvello {

std::array<std::array<double, MOscSine::kTableSize>, MOscSine::kWaves> MOscSine::table{};

void MOscSine::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // The angle is accumulated by repeated addition; the table depends on it
    // to the last bit.
    constexpr double kStep = std::numbers::pi / 32768.0;
    double a = 0.0;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const double s = std::sin(a);
      table[0][i] = s;
      table[1][i] = std::max(0.0, s);
      table[2][i] = s >= 0.0 ? s : -s;
      a = a + kStep;
    }
  });
}

double MOscSine::TableEntry(std::int64_t w, std::int64_t index) {
  Boot();  // readable before any module is made
  return MOscMod::TableEntryOf(table, w, index);
}

MOscSine::MOscSine() {
  Boot();
  SetWaveNo(0);
}

double MOscSine::NextSample() {
  return TableNextSample<kIndexShift>(wave());
}

double MOscSine::NextSampleOfs(std::int64_t ofs) {
  return TableNextSampleOfs<kIndexShift>(wave(), ofs);
}

void MOscSine::Samples(double* out, std::int64_t start, std::int64_t end) {
  TableSamples<kIndexShift>(wave(), out, start, end);
}

void MOscSine::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                 std::int64_t end) {
  TableSamplesSyncIn<kIndexShift>(wave(), out, sync, start, end);
}

void MOscSine::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) {
  TableSamplesSyncOut<kIndexShift>(wave(), out, sync, start, end);
}

void MOscSine::SetWaveNo(std::int64_t n) {
  // Negative numbers are outside the range; they select variant 0.
  waveNo = n < 0 ? 0 : (n > 2 ? 2 : n);
}

std::unique_ptr<MOscSine> NewMOscSine() {
  return std::make_unique<MOscSine>();
}

}  // namespace orvello
