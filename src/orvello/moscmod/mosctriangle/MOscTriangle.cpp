#include "orvello/moscmod/mosctriangle/MOscTriangle.h"

#include <mutex>

namespace orvello {

std::array<std::array<double, MOscTriangle::kTableSize>, MOscTriangle::kWaves>
    MOscTriangle::table{};

void MOscTriangle::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    constexpr double kStep = 0.0000152587890625;  // 1 / 65536, exact
    double x = 0.0;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      table[0][i] = x < 0.5 ? 1 - 4 * x : 1 - (1 - x) * 4;
      if (x < 0.25) {
        table[1][i] = 0 - 4 * x;
      } else if (x < 0.75) {
        table[1][i] = 4 * x + (-2);
      } else {
        table[1][i] = 4 - 4 * x;
      }
      x = x + kStep;
    }
  });
}

double MOscTriangle::TableEntry(std::int64_t w, std::int64_t index) {
  Boot();  // readable before any module is made
  return MOscMod::TableEntryOf(table, w, index);
}

MOscTriangle::MOscTriangle() {
  Boot();
  SetWaveNo(0);
}

double MOscTriangle::NextSample() {
  return TableNextSample<kIndexShift>(wave());
}

double MOscTriangle::NextSampleOfs(std::int64_t ofs) {
  return TableNextSampleOfs<kIndexShift>(wave(), ofs);
}

void MOscTriangle::Samples(double* out, std::int64_t start, std::int64_t end) {
  TableSamples<kIndexShift>(wave(), out, start, end);
}

void MOscTriangle::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                     std::int64_t end) {
  TableSamplesSyncIn<kIndexShift>(wave(), out, sync, start, end);
}

void MOscTriangle::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start,
                                      std::int64_t end) {
  TableSamplesSyncOut<kIndexShift>(wave(), out, sync, start, end);
}

void MOscTriangle::SetWaveNo(std::int64_t n) {
  // Negative numbers are outside the range; they select variant 0.
  waveNo = n < 0 ? 0 : (n > 1 ? 1 : n);
}

std::unique_ptr<MOscTriangle> NewMOscTriangle() {
  return std::make_unique<MOscTriangle>();
}

}  // namespace orvello
