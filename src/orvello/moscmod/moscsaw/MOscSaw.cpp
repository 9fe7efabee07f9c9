#include "orvello/moscmod/moscsaw/MOscSaw.h"

#include <mutex>

namespace orvello {

std::array<std::array<double, MOscSaw::kTableSize>, MOscSaw::kWaves> MOscSaw::table{};

void MOscSaw::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    constexpr double kStep = 0.0000152587890625;  // 1 / 65536, exact
    double x = 0.0;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      table[0][i] = (x + x) - 1;
      table[1][i] = x < 0.5 ? x + x : (x + x) - 2;
      x = x + kStep;
    }
  });
}

double MOscSaw::TableEntry(std::int64_t w, std::int64_t index) {
  Boot();  // readable before any module is made
  return MOscMod::TableEntryOf(table, w, index);
}

MOscSaw::MOscSaw() {
  Boot();
  SetWaveNo(0);
}

double MOscSaw::NextSample() {
  return TableNextSample<kIndexShift>(wave());
}

double MOscSaw::NextSampleOfs(std::int64_t ofs) {
  return TableNextSampleOfs<kIndexShift>(wave(), ofs);
}

void MOscSaw::Samples(double* out, std::int64_t start, std::int64_t end) {
  TableSamples<kIndexShift>(wave(), out, start, end);
}

void MOscSaw::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                std::int64_t end) {
  TableSamplesSyncIn<kIndexShift>(wave(), out, sync, start, end);
}

void MOscSaw::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) {
  TableSamplesSyncOut<kIndexShift>(wave(), out, sync, start, end);
}

void MOscSaw::SetWaveNo(std::int64_t n) {
  // Negative numbers are outside the range; they select variant 0.
  waveNo = n < 0 ? 0 : (n > 1 ? 1 : n);
}

std::unique_ptr<MOscSaw> NewMOscSaw() {
  return std::make_unique<MOscSaw>();
}

}  // namespace orvello
